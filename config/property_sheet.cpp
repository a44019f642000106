// The configuration sheet. A test run ends when its child ends (or the sheet is active again
// with no child left): then the test display goes, "Active" is put back and the lists refilled.
#include "config/property_sheet.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/control_editor.h"
#include "config/pages.h"
#include "config/quick_preview.h"
#include "config/sheet_model.h"
#include "config/sound_page.h"
#include "config/video_page.h"

namespace velmo::config {

// Builds the five-tab dialog and joins the pages, so that an edit on one page refreshes another or
// restarts the quick preview. Test requests from the choose, edit and video pages meet in
// StartTestRun, which has the model write a display file and hands it to the saver child.
// EndTestRun closes the run, whether the child finished, the sheet became active with no child
// left, or the sheet is being destroyed. The model's testing flag lets only the first of these
// calls do the work.
const char* const kPageTitles[5] = {"Choose Display", "Edit Displays", "Auxiliary Settings",
                                    "Sound", "Video Mode"};

PropertySheet::PropertySheet(SheetModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(QString::fromStdString(model.Caption()));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  choose_ = new ChoosePage(model, tabs_);
  edit_ = new EditPage(model, tabs_);
  auxiliary_ = new AuxiliaryPage(model, tabs_);
  QStyle* st = style();
  tabs_->addTab(choose_, st->standardIcon(QStyle::SP_DesktopIcon), kPageTitles[0]);
  tabs_->addTab(edit_, st->standardIcon(QStyle::SP_FileDialogDetailedView), kPageTitles[1]);
  tabs_->addTab(auxiliary_, st->standardIcon(QStyle::SP_FileDialogInfoView), kPageTitles[2]);
  sound_ = new SoundPage(model, tabs_);
  video_ = new VideoModePage(model, tabs_);
  tabs_->addTab(sound_, st->standardIcon(QStyle::SP_MediaVolume), kPageTitles[3]);
  tabs_->addTab(video_, st->standardIcon(QStyle::SP_ComputerIcon), kPageTitles[4]);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // Room for the widest page (the control editor) from the start, so the sheet never jumps.
  resize(920, 520);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(choose_, &ChoosePage::displayChanged, this, [this] { edit_->Refresh(); });
  connect(edit_, &EditPage::displayChanged, this, [this] {
    choose_->Refresh();
    choose_->preview()->ScheduleRestart();
  });
  connect(auxiliary_, &AuxiliaryPage::settingsChanged, this,
          [this] { choose_->preview()->ScheduleRestart(); });
  connect(choose_, &ChoosePage::testRequested, this, &PropertySheet::StartTestRun);
  connect(edit_, &EditPage::testRequested, this, &PropertySheet::StartTestRun);
  connect(&testChild_, &SaverChild::finished, this, &PropertySheet::EndTestRun);
  connect(video_, &VideoModePage::testRequested, this, [this] { StartTestRun(nullptr); });
  connect(video_, &VideoModePage::modeChanged, this, [this] { choose_->Refresh(); });
  // Leaving the Sound page stores its settings.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // The signal brings only the new index, so currentPage_ still names the page being left and
    // may be updated only after this check.
    if (tabs_->widget(currentPage_) == sound_ && index != currentPage_) sound_->Store();
    currentPage_ = index;
  });
}

void PropertySheet::accept() {
  sound_->Store();
  QDialog::accept();
}

PropertySheet::~PropertySheet() {
  // Stop cuts the child's signals, so finished will not arrive any more and the run has to be
  // ended by hand.
  testChild_.Stop();
  EndTestRun();
}

void PropertySheet::StartTestRun(ModuleRecord* module) {
  // A preview in the middle of its start has its own name stored as "Active". Stopping it puts the
  // former name back before BeginTestRun notes which one to restore.
  choose_->preview()->Stop();
  const std::string file = model_.BeginTestRun(module);
  // With an empty name the model has already reported the failure and ended the run. EndTestRun
  // would return early here, so the video page is told directly.
  if (file.empty()) {
    video_->TestEnded();
    return;
  }
  // Start drops an earlier test child together with its signals, so the end of that child cannot
  // close the new run.
  testChild_.Start(QString::fromStdString(model_.options().programPath),
                   {"/S", QString::fromStdString(file)});
}

void PropertySheet::EndTestRun() {
  if (!model_.testing()) return;
  model_.EndTestRun();
  video_->TestEnded();
  RefreshPages();
}

void PropertySheet::RefreshPages() {
  FillDisplayCombo(choose_->combo(), model_);
  FillDisplayCombo(edit_->combo(), model_);
}

void PropertySheet::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // The event comes on losing activation too, hence isActiveWindow. A child that is still starting
  // counts as running.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !testChild_.running())
    EndTestRun();
}

}  // namespace velmo::config
