// The Choose Display page: the display to show, the configuration status, Random Play Mode,
// the quick preview and the full-screen test run.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "config/help.h"
#include "config/pages.h"
#include "config/quick_preview.h"
#include "config/sheet_model.h"
#include "displays/registry_settings.h"

namespace velmo::config {

// Lets the user pick a display and keeps the page in step with the model, which holds the real
// state. User actions go to the model first; once it accepts, Refresh rereads everything from it
// and displayChanged tells the rest of the program. FillDisplayCombo rebuilds the list with
// signals blocked, so a refill is not taken for a choice, and a current name that is not in the
// list leaves nothing selected. The preview is restarted or stopped by the handlers, not by
// Refresh.
void FillDisplayCombo(QComboBox* combo, const SheetModel& model) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& name : model.displayNames()) combo->addItem(QString::fromStdString(name));
  combo->setCurrentIndex(combo->findText(QString::fromStdString(model.CurrentName())));
}

ChoosePage::ChoosePage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Display:", this));
  combo_ = new QComboBox(this);
  combo_->setMinimumWidth(260);
  top->addWidget(combo_, 1);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout;
  auto* previewBox = new QGroupBox("Preview", this);
  auto* previewLayout = new QVBoxLayout(previewBox);
  preview_ = new QuickPreview(model, previewBox);
  preview_->setFixedSize(320, 240);
  previewLayout->addWidget(preview_);
  quickPreview_ = new QCheckBox("Enable Quick Preview", previewBox);
  previewLayout->addWidget(quickPreview_);
  middle->addWidget(previewBox);

  auto* statusBox = new QGroupBox("Configuration status:", this);
  auto* statusLayout = new QVBoxLayout(statusBox);
  status_ = new QLabel(statusBox);
  status_->setWordWrap(true);
  status_->setMinimumWidth(260);
  statusLayout->addWidget(status_);
  auto* syncRow = new QHBoxLayout;
  syncIcon_ = new QLabel(statusBox);
  syncText_ = new QLabel(statusBox);
  syncRow->addWidget(syncIcon_);
  syncRow->addWidget(syncText_, 1);
  statusLayout->addSpacing(12);
  statusLayout->addLayout(syncRow);
  statusLayout->addStretch(1);
  middle->addWidget(statusBox, 1);
  layout->addLayout(middle);

  auto* buttons = new QHBoxLayout;
  random_ = new QPushButton("Set to Random Play Mode", this);
  auto* full = new QPushButton("Full Screen Preview", this);
  auto* help = new QPushButton("Help", this);
  buttons->addWidget(random_);
  buttons->addWidget(full);
  buttons->addStretch(1);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  layout->addStretch(1);

  // The activated signal comes only from the user, not from setting the index in code, so
  // refilling the list never leads back into Choose.
  connect(combo_, &QComboBox::activated, this, &ChoosePage::Choose);
  connect(random_, &QPushButton::clicked, this, [this] {
    // A false result leaves the page as it is and sends no signal.
    if (!model_.SetRandomPlayMode()) return;
    Refresh();
    emit displayChanged();
  });
  connect(quickPreview_, &QCheckBox::toggled, this, [this](bool on) {
    // The choice is saved at once as 1 or 0, before the preview starts or stops, so it holds the
    // next time the page is built.
    model_.ctx().settings.preview = on ? 1 : 0;
    SaveRegistrySettings(model_.ctx());
    if (on)
      preview_->ScheduleRestart();
    else
      preview_->Stop();
  });
  connect(full, &QPushButton::clicked, this, [this] { emit testRequested(nullptr); });
  connect(help, &QPushButton::clicked, this,
          [this] { OpenHelp(model_, HelpTopic::ChooseDisplay); });
  // Comes last because it touches widgets created all through the constructor. The handlers are
  // already connected by now, which is why Refresh has to block signals where it sets values.
  Refresh();
}

// Redraws the page from the model alone. It changes no setting and emits nothing, so it can be
// called after any change; callers emit displayChanged themselves.
void ChoosePage::Refresh() {
  FillDisplayCombo(combo_, model_);
  {
    // Without the block, setting the box would run its toggled handler, which saves the settings
    // and starts or stops the preview. The inner braces end the block as soon as the box is set.
    const QSignalBlocker block(quickPreview_);
    quickPreview_->setChecked(model_.ctx().settings.preview != 0);
  }
  status_->setText(QString::fromStdString(ConfigurationStatusText(model_.ConfiguredBits())));
  const bool synced = model_.SoundSynchronized();
  const QStyle::StandardPixmap icon = synced ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted;
  syncIcon_->setPixmap(style()->standardIcon(icon).pixmap(24, 24));
  syncText_->setText(synced ? "Sound synchronized" : "Not sound synchronized");
  // The button is greyed while random play is already active, since pressing it would have nothing
  // to switch.
  random_->setEnabled(!model_.IsRandomPlayActive());
}

void ChoosePage::Choose(int index) {
  const std::string name = combo_->itemText(index).toStdString();
  // Picking the display already shown does nothing, unless it has been modified; then the choice
  // still goes to the model.
  if (name == model_.CurrentName() && !model_.modified()) return;
  if (!model_.ChooseDisplay(name)) {
    // By now the box shows the name the model turned down. Refilling it puts the selection back on
    // the display still in use.
    FillDisplayCombo(combo_, model_);
    return;
  }
  // The page is brought up to date before the signal goes out, so listeners find it already
  // showing the new display.
  Refresh();
  preview_->ScheduleRestart();
  emit displayChanged();
}

}  // namespace velmo::config
