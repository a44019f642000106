// The sequence editor pane. The rows are the editor's own; the sequence of the display is
// rebuilt from them after every change, at the test run and when the pane closes.
#include "config/sequence_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/quick_preview.h"
#include "config/sheet_model.h"
#include "displays/display_file.h"
#include "displays/sequence.h"

namespace velmo::config {

namespace {
// Edits the list of displays that a sequence plays, with the seconds and the clear flag of each.
// The rows in the tree widget are the working copy: Open fills them from the model's sequence, and
// Rebuild writes them back as a whole. The buttons alter the rows and then call Changed, which
// rebuilds the sequence, marks the display modified and emits the signal. Choosing a row feeds the
// quick preview through chosenName.
enum Column { kNameColumn, kSecondsColumn, kClearColumn };
}  // namespace

SequencePage::SequencePage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Available", this), 0, 0);
  available_ = new QListWidget(this);
  layout->addWidget(available_, 1, 0);
  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel("Seconds:", this));
  seconds_ = new QLineEdit("16", this);
  // Keeps typed values within 0 to 999999. The field can still be left empty, which Append turns
  // into "0".
  seconds_->setValidator(new QIntValidator(0, 999999, seconds_));
  seconds_->setMaximumWidth(60);
  options->addWidget(seconds_);
  clearFirst_ = new QCheckBox("Clear first", this);
  clearFirst_->setChecked(true);
  options->addWidget(clearFirst_);
  options->addStretch(1);
  layout->addLayout(options, 2, 0);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  connect(AddButton(middle, "-->"), &QPushButton::clicked, this, &SequencePage::AddChosen);
  connect(AddButton(middle, "All -->"), &QPushButton::clicked, this, &SequencePage::AddAll);
  connect(AddButton(middle, "<--"), &QPushButton::clicked, this, &SequencePage::RemoveChosen);
  connect(AddButton(middle, "<-- All"), &QPushButton::clicked, this, &SequencePage::RemoveAll);
  connect(AddButton(middle, "Up"), &QPushButton::clicked, this, [this] { Move(-1); });
  connect(AddButton(middle, "Down"), &QPushButton::clicked, this, [this] { Move(1); });
  middle->addStretch(1);
  layout->addLayout(middle, 1, 1);

  layout->addWidget(new QLabel("Selected", this), 0, 2);
  selected_ = new QTreeWidget(this);
  selected_->setColumnCount(3);
  selected_->setHeaderLabels({"Display Name", "Sec", "Clr"});
  selected_->setRootIsDecorated(false);
  selected_->header()->setStretchLastSection(false);
  selected_->header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  selected_->setColumnWidth(kSecondsColumn, 44);
  selected_->setColumnWidth(kClearColumn, 36);
  layout->addWidget(selected_, 1, 2);
  ordered_ = new QCheckBox("Play in order", this);
  layout->addWidget(ordered_, 2, 2);

  auto* right = new QVBoxLayout;
  preview_ = new QuickPreview(model, this);
  preview_->setFixedSize(160, 120);
  // With no current row the name is empty, and the preview then starts no child. Leaving
  // chosenName unset would make it show the sheet's current display instead.
  preview_->chosenName = [this]() -> std::string {
    QTreeWidgetItem* row = selected_->currentItem();
    return row != nullptr ? row->text(kNameColumn).toLocal8Bit().toStdString() : std::string();
  };
  right->addWidget(preview_);
  quickPreview_ = new QCheckBox("Allow Quick Preview", this);
  right->addWidget(quickPreview_);
  auto* test = new QPushButton("Test Sequencer Settings", this);
  // This button is not made by AddButton, so it is listed by hand for button() to find it.
  buttons_.push_back(test);
  right->addWidget(test);
  right->addStretch(1);
  layout->addLayout(right, 1, 3, 2, 1);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(2, 2);

  connect(available_, &QListWidget::itemDoubleClicked, this, &SequencePage::AddChosen);
  connect(ordered_, &QCheckBox::toggled, this, &SequencePage::Changed);
  connect(selected_, &QTreeWidget::currentItemChanged, this, [this] {
    if (model_.ctx().settings.preview != 0) preview_->ScheduleRestart();
  });
  // Switching off takes the same path: ScheduleRestart sees the cleared setting and stops the
  // child.
  connect(quickPreview_, &QCheckBox::toggled, this, [this](bool on) {
    model_.ctx().settings.preview = on ? 1 : 0;
    SaveRegistrySettings(model_.ctx());
    preview_->ScheduleRestart();
  });
  connect(test, &QPushButton::clicked, this, [this] {
    // The rows go into the sequence before the signal, so the test display is saved from what the
    // list shows.
    Rebuild();
    emit testRequested();
  });
}

QPushButton* SequencePage::AddButton(QVBoxLayout* column, const QString& caption) {
  auto* b = new QPushButton(caption, this);
  column->addWidget(b);
  buttons_.push_back(b);
  return b;
}

// Finds a button by its exact caption; an unknown caption gives null, which the caller has to
// check.
QPushButton* SequencePage::button(const QString& caption) const {
  for (QPushButton* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

void SequencePage::Open() {
  Context& ctx = model_.ctx();
  available_->clear();
  // Displays that hold a Random or Sequencer section are left out, so a sequence cannot be given
  // another sequence, or itself, from this list.
  for (const std::string& name : model_.displayNames())
    if (DisplayHasSection(ctx, name.c_str(), "Random") == 0 &&
        DisplayHasSection(ctx, name.c_str(), "Sequencer") == 0)
      available_->addItem(QString::fromLocal8Bit(name.c_str()));
  if (available_->count() > 0) available_->setCurrentRow(0);
  seconds_->setText("16");
  clearFirst_->setChecked(true);
  // Without the blocker, clearing the old rows could change the current item and schedule a
  // preview while the pane is still being filled. The blockers here last until the end of the
  // method.
  const QSignalBlocker blockRows(selected_);
  selected_->clear();
  const Sequence& sequence = ctx.displays.sequence;
  // Passing the tree as parent appends the row and gives the tree ownership of it.
  for (const SequenceItem& item : sequence.items)
    new QTreeWidgetItem(selected_,
                        {QString::fromLocal8Bit(item.displayName), QString::number(item.seconds),
                         item.clearFirst == 1 ? "Y" : "N"});
  // A toggled signal would run Changed and mark the display modified merely because the pane was
  // opened.
  const QSignalBlocker blockOrdered(ordered_);
  ordered_->setChecked(sequence.orderedPlay == 1);
  // Here the signal would write the settings and schedule a preview restart.
  const QSignalBlocker blockPreview(quickPreview_);
  quickPreview_->setChecked(ctx.settings.preview != 0);
}

// Takes the rows from top to bottom, so the order on screen becomes the order of the sequence.
// Seconds and the "Y" or "N" flag are handed over as text, and RebuildSequence does the
// conversion.
void SequencePage::Rebuild() {
  std::vector<SequenceRow> rows;
  for (int i = 0; i < selected_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = selected_->topLevelItem(i);
    rows.push_back({row->text(kNameColumn).toLocal8Bit().toStdString(),
                    row->text(kSecondsColumn).toStdString(),
                    row->text(kClearColumn).toStdString()});
  }
  RebuildSequence(model_.ctx().displays.sequence, rows, ordered_->isChecked() ? 1 : 0);
}

// Hiding the pane stores the rows but does not go through Changed, so closing it does not mark the
// display modified.
void SequencePage::hideEvent(QHideEvent* e) {
  Rebuild();
  QWidget::hideEvent(e);
}

// Adds one row with the present Seconds and "Clear first" values. It leaves Changed to the caller,
// so that AddAll rebuilds the sequence once and not once per display.
void SequencePage::Append(const QString& name) {
  const QString seconds = seconds_->text().isEmpty() ? QString("0") : seconds_->text();
  new QTreeWidgetItem(selected_, {name, seconds, clearFirst_->isChecked() ? "Y" : "N"});
}

void SequencePage::AddChosen() {
  QListWidgetItem* item = available_->currentItem();
  if (item == nullptr) return;
  Append(item->text());
  Changed();
}

void SequencePage::AddAll() {
  // Nothing would be added, so the display must not be marked modified.
  if (available_->count() == 0) return;
  for (int i = 0; i < available_->count(); ++i) Append(available_->item(i)->text());
  Changed();
}

void SequencePage::RemoveChosen() {
  QTreeWidgetItem* row = selected_->currentItem();
  if (row == nullptr) return;
  // A QTreeWidgetItem takes itself out of its tree when it is deleted.
  delete row;
  Changed();
}

void SequencePage::RemoveAll() {
  selected_->clear();
  Changed();
}

void SequencePage::Move(int delta) {
  QTreeWidgetItem* row = selected_->currentItem();
  if (row == nullptr) return;
  const int from = selected_->indexOfTopLevelItem(row);
  // Up on the first row gives -1, clamped to 0; Down on the last of four rows gives 4, clamped to
  // 3. Either equals the starting place, so the method returns without marking a change.
  const int to = std::clamp(from + delta, 0, selected_->topLevelItemCount() - 1);
  if (to == from) return;
  // Taking the row out makes another one current for a moment, and the signal would schedule a
  // preview restart although the chosen display stays the same.
  const QSignalBlocker block(selected_);
  // The row belongs to this method until it is inserted again. The target counts places after the
  // removal: moving B down in A, B, C leaves A, C, and inserting at 2 gives A, C, B.
  selected_->takeTopLevelItem(from);
  selected_->insertTopLevelItem(to, row);
  selected_->setCurrentItem(row);
  Changed();
}

void SequencePage::Changed() {
  // The sequence is rebuilt before the signal, so that receivers find it up to date.
  Rebuild();
  model_.MarkModified();
  emit changed();
}

}  // namespace velmo::config
