// The control editor. Rows are made for the defined slots only and sit in a grid at row
// (slot mod 10), so that the rows of one page share the grid with the hidden rows of the
// others. A row shows the widgets its source needs: Set the value slider, Random the range,
// every other source the range and the rate.
#include "config/control_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "config/sheet_model.h"
#include "engine/controls.h"
#include "raster/import_filters.h"

namespace velmo::config {

namespace {

constexpr int kNameWidth = 112;
constexpr int kEditWidth = 48;
constexpr int kGap = 6;
// The value slider comes to 2 * 125 + 48 + 2 * 6 = 310. With its gap and edit that is 310 + 6 + 48
// = 364, the same as 125 + 6 + 48 + 6 + 125 + 6 + 48 for the range widgets, so the rate column
// does not shift with the source.
constexpr int kRangeSliderWidth = 125;
// The value slider and its edit fill the room of both range sliders with their edits.
constexpr int kValueSliderWidth = 2 * kRangeSliderWidth + kEditWidth + 2 * kGap;
constexpr int kRateWidth = 64;
constexpr int kSourceWidth = 150;

// Slots may have gaps, so the whole table is scanned and the last used one wins. The result is -1
// when no slot is used.
int HighestSlot(const ModuleRecord& record) {
  int highest = -1;
  for (int s = 0; s < kControlSlotCount; ++s)
    if (record.controls.used[s]) highest = s;
  return highest;
}

QString Name(const char* text) {
  return QString::fromLatin1(text);
}

void SetText(QLineEdit* edit, int32_t number) {
  edit->setText(QString::number(number));
}

// The page step is never 0: a range of 0..255 gives 255 / 24 + 1 = 11, and 0..10 gives 1. The
// range is set before BuildRow connects the slider, so a value moved by it reaches no handler.
QSlider* MakeSlider(const ControlTable& c, int slot, int width, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(c.min[slot], c.max[slot]);
  s->setPageStep(SliderPageStep(c.min[slot], c.max[slot]));
  s->setFixedWidth(width);
  return s;
}

QLineEdit* MakeEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setFixedWidth(kEditWidth);
  return e;
}

// Extensions are asked for by index until a null ends the list. "bmp" and "png" become "BMP, PNG";
// an empty list is shown as BMP.
QString FormatsText() {
  QString list;
  for (int32_t i = 0; const char* ext = ListImportExtensions(i); ++i)
    list += (list.isEmpty() ? "" : ", ") + QString::fromLatin1(ext).toUpper();
  return "File formats supported on this system include:\n" + (list.isEmpty() ? "BMP" : list);
}

}  // namespace

int EditorPageCount(const ModuleRecord& record) {
  const int highest = HighestSlot(record);
  // Slots 0 to 9 give one page and slot 10 starts the second. Gaps count: a module whose only
  // control is in slot 23 has three pages, the first two without rows.
  return highest < 0 ? 1 : highest / kRowsPerPage + 1;
}

QString EditorTitle(const ModuleRecord& record) {
  char text[400];
  if (record.type == ModuleType::Plane)
    std::snprintf(text, sizeof text, " Current color settings for %s: ", record.name);
  else if (record.type == ModuleType::PlugIn)
    std::snprintf(text, sizeof text, " Current settings for the %s PlugIn: ", record.pluginPath);
  else
    std::snprintf(text, sizeof text, " Current settings for the %s module: ", record.name);
  return Name(text);
}

// The fixed widgets are made once here and live as long as the editor; only the control rows are
// made anew for each module. The handlers test record_ or updating_ because the widgets exist even
// when no module is shown.
ControlEditor::ControlEditor(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  group_ = new QGroupBox(" Current settings for the module: ", this);
  outer->addWidget(group_);
  auto* inner = new QVBoxLayout(group_);
  grid_ = new QGridLayout;
  grid_->setVerticalSpacing(2);
  // Each grid row keeps its height even when empty, so a page with few controls is as tall as a
  // full one.
  for (int r = 0; r < kRowsPerPage; ++r) grid_->setRowMinimumHeight(r, 26);
  inner->addLayout(grid_);

  fileRow_ = new QWidget(group_);
  auto* fileLayout = new QHBoxLayout(fileRow_);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLabel_ = new QLabel(fileRow_);
  fileEdit_ = new QLineEdit(fileRow_);
  auto* browse = new QPushButton("Browse...", fileRow_);
  fileLayout->addWidget(fileLabel_);
  fileLayout->addWidget(fileEdit_, 1);
  fileLayout->addWidget(browse);
  inner->addWidget(fileRow_);

  alphaRow_ = new QWidget(group_);
  auto* alphaLayout = new QGridLayout(alphaRow_);
  alphaLayout->setContentsMargins(0, 0, 0, 0);
  alphaEdit_ = new QLineEdit(alphaRow_);
  auto* alphaBrowse = new QPushButton("Browse...", alphaRow_);
  formatsLabel_ = new QLabel(FormatsText(), alphaRow_);
  formatsLabel_->setWordWrap(true);
  alphaLayout->addWidget(new QLabel("Alpha channel mask:", alphaRow_), 0, 0);
  alphaLayout->addWidget(alphaEdit_, 0, 1);
  alphaLayout->addWidget(alphaBrowse, 0, 2);
  alphaLayout->addWidget(formatsLabel_, 1, 0, 1, 3);
  inner->addWidget(alphaRow_);

  auto* bottom = new QHBoxLayout;
  planeBox_ = new QWidget(group_);
  auto* planeLayout = new QHBoxLayout(planeBox_);
  planeLayout->setContentsMargins(0, 0, 0, 0);
  for (int p = 0; p < 3; ++p) {
    planeButtons_[p] = new QRadioButton(QString("Plane #%1").arg(p + 1), planeBox_);
    planeLayout->addWidget(planeButtons_[p]);
    connect(planeButtons_[p], &QRadioButton::toggled, this, [this, p](bool on) {
      // A change of plane toggles two buttons, and only the one switched on may write. updating_
      // filters out the setChecked call in ShowModule, which would otherwise mark the display as
      // modified just by showing it.
      if (!on || updating_ || record_ == nullptr) return;
      // The record counts planes from 0: "Plane #2" stores 1. The planes in use are recomputed
      // before Changed(), so listeners to the signal find them up to date.
      record_->plane = static_cast<uint32_t>(p);
      model_.RecomputePlanesInUse();
      Changed();
    });
  }
  bottom->addWidget(planeBox_);
  bottom->addStretch(1);
  pageLabel_ = new QLabel(group_);
  pageSpin_ = new QSpinBox(group_);
  pageSpin_->setFixedWidth(48);
  bottom->addWidget(pageLabel_);
  bottom->addWidget(pageSpin_);
  inner->addLayout(bottom);
  inner->addStretch(1);

  auto* buttons = new QHBoxLayout;
  testButton_ = new QPushButton("Test Module Settings", this);
  resetButton_ = new QPushButton("Reset", this);
  testAllButton_ = new QPushButton("Test All Settings", this);
  helpButton_ = new QPushButton("Help", this);
  buttons->addWidget(testButton_);
  buttons->addWidget(resetButton_);
  buttons->addStretch(1);
  buttons->addWidget(testAllButton_);
  buttons->addWidget(helpButton_);
  outer->addLayout(buttons);

  connect(pageSpin_, &QSpinBox::valueChanged, this, [this](int page) {
    // ShowPage and the setRange call in ShowModule move the spinner themselves; without the test
    // each such move would start another ShowPage.
    if (!updating_) ShowPage(page);
  });
  connect(testButton_, &QPushButton::clicked, this, [this] {
    if (record_ != nullptr) emit testModuleRequested(record_);
  });
  connect(resetButton_, &QPushButton::clicked, this, &ControlEditor::Reset);
  connect(testAllButton_, &QPushButton::clicked, this, &ControlEditor::testAllRequested);
  connect(helpButton_, &QPushButton::clicked, this, &ControlEditor::helpRequested);
  // textEdited comes from typing only, not from setText, so filling the field in UpdateFileFields
  // does not write back or mark a change.
  connect(fileEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (record_ == nullptr) return;
    // UpdateFileFields shows this field for Bitmap, Plane and Warp modules only, so the last
    // branch stands for Warp.
    char* path = record_->type == ModuleType::Bitmap  ? record_->bitmapPath
                 : record_->type == ModuleType::Plane ? record_->palettePath
                                                      : record_->warpPath;
    // A longer path is cut to kPathSize - 1 bytes and still ends in a zero.
    std::snprintf(path, kPathSize, "%s", text.toLocal8Bit().constData());
    Changed();
  });
  connect(alphaEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (record_ == nullptr) return;
    std::snprintf(record_->alphaPath, kPathSize, "%s", text.toLocal8Bit().constData());
    Changed();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    if (record_ == nullptr) return;
    const DataFolders& f = model_.ctx().folders;
    if (record_->type == ModuleType::Bitmap)
      Browse(record_->bitmapPath, f.image, "Images (*.bmp *.dib *.rle *.png *.jpg *.gif)");
    else if (record_->type == ModuleType::Plane)
      Browse(record_->palettePath, f.palette, "Palettes (*.pal)");
    else
      Browse(record_->warpPath, f.warp, "Warp files (*.wrp)");
  });
  connect(alphaBrowse, &QPushButton::clicked, this, [this] {
    if (record_ != nullptr)
      Browse(record_->alphaPath, model_.ctx().folders.blends, "Images (*.bmp *.png *.jpg *.gif)");
  });
  // Puts the new editor into its empty state: buttons disabled, plane choice, page spinner and
  // file fields hidden.
  ShowModule(nullptr);
}

// Deleting a line deletes the widgets it holds. The row is then set back to nulls, which is how
// ShowControl recognises an undefined slot; stale pointers here would be used by the next
// ShowPage.
void ControlEditor::ClearRows() {
  for (Row& r : rows_) {
    delete r.line;
    r = Row{};
  }
  while (QLayoutItem* item = grid_->takeAt(0)) delete item;
}

void ControlEditor::ShowModule(ModuleRecord* record) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Stays set while rows, plane buttons and page range are rebuilt, so that their signals are not
  // taken for edits by the user.
  updating_ = true;
  ClearRows();
  // Must precede BuildRow, which reads the control table through record_.
  record_ = record;
  const bool has = record != nullptr;
  group_->setTitle(has ? EditorTitle(*record) : QString(" Current settings: "));
  testButton_->setEnabled(has);
  resetButton_->setEnabled(has);
  if (has) {
    for (int s = 0; s < kControlSlotCount; ++s)
      if (record->controls.used[s]) BuildRow(s);
    testButton_->setText(QString("Test %1 Settings").arg(Name(record->name)));
    resetButton_->setText(QString("Reset %1 Controls").arg(Name(record->name)));
    const bool planeChoice =
        record->type != ModuleType::Plane && record->type != ModuleType::Random;
    planeBox_->setVisible(planeChoice);
    // The test keeps the index within the three buttons.
    if (record->plane < 3) planeButtons_[record->plane]->setChecked(true);
  } else {
    testButton_->setText("Test Module Settings");
    resetButton_->setText("Reset");
    planeBox_->setVisible(false);
  }
  const int pages = has ? EditorPageCount(*record) : 1;
  // Pages count from 0 in the spinner and in the record, but from 1 in the label.
  pageSpin_->setRange(0, pages - 1);
  pageSpin_->setVisible(pages > 1);
  pageLabel_->setVisible(pages > 1);
  // Cleared before ShowPage, which sets and clears the flag on its own.
  updating_ = false;
  int page = has ? static_cast<int>(record->editorPage) : 0;
  // A remembered page beyond the last one falls back to the first, and ShowPage stores that in the
  // record. With two pages, 1 is kept and 2 becomes 0.
  ShowPage(page < pages ? page : 0);
  QApplication::restoreOverrideCursor();
}

// Makes the widgets of one slot with ranges and choices but without the record's values;
// ShowControl fills those in and decides what is visible. The slot must be a used one, and its row
// must have been cleared before.
void ControlEditor::BuildRow(int slot) {
  const ControlTable& c = record_->controls;
  Row& r = rows_[slot];
  r.line = new QWidget(group_);
  QWidget* line = r.line;
  r.name = new QLabel(Name(c.name[slot]), line);
  r.name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  r.name->setFixedWidth(kNameWidth);
  r.value = MakeSlider(c, slot, kValueSliderWidth, line);
  r.valueEdit = MakeEdit(line);
  r.lo = MakeSlider(c, slot, kRangeSliderWidth, line);
  r.loEdit = MakeEdit(line);
  r.hi = MakeSlider(c, slot, kRangeSliderWidth, line);
  r.hiEdit = MakeEdit(line);
  r.rate = new QSpinBox(line);
  r.rate->setRange(0, 32767);
  r.rate->setFixedWidth(kRateWidth);
  r.source = new QComboBox(line);
  r.source->setFixedWidth(kSourceWidth);
  for (const SourceName& s : kSourceNames) {
    // A control that cannot be animated is offered Set and Random only. The source number travels
    // as item data because the list index then no longer matches it.
    if (!c.animatable[slot] && s.number != kSourceSet && s.number != kSourceRandom) continue;
    r.source->addItem(Name(s.name), s.number);
  }

  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(kGap);
  for (QWidget* w : std::initializer_list<QWidget*>{r.name, r.value, r.valueEdit, r.lo, r.loEdit,
                                                    r.hi, r.hiEdit, r.rate})
    h->addWidget(w);
  h->addStretch(1);
  h->addWidget(r.source);
  // Slots 3 and 13 both land in grid row 3. This works because ShowControl leaves at most one of
  // them visible.
  grid_->addWidget(line, slot % kRowsPerPage, 0);

  // Signals are connected last: adding the first combo item already changes its index, and that
  // must not reach SourceChosen.
  for (QSlider* s : {r.value, r.lo, r.hi})
    connect(s, &QSlider::valueChanged, this, [this, slot, s] { SliderMoved(slot, s); });
  // editingFinished comes on Enter or when the focus leaves, so a half-typed number is not clamped
  // under the user's hands.
  for (QLineEdit* e : {r.valueEdit, r.loEdit, r.hiEdit})
    connect(e, &QLineEdit::editingFinished, this, [this, slot, e] { EditFinished(slot, e); });
  connect(r.source, &QComboBox::currentIndexChanged, this, [this, slot] { SourceChosen(slot); });
  connect(r.rate, &QSpinBox::valueChanged, this, [this, slot](int v) { RateChanged(slot, v); });
}

// Copies one slot from the record to its widgets; the record is not changed. Visibility follows
// both the page and the source, so this runs after a change of either.
void ControlEditor::ShowControl(int slot) {
  const Row& r = rows_[slot];
  // Also covers the empty editor: with no module all rows are null, so record_ is not touched
  // below.
  if (r.name == nullptr) return;
  const ControlTable& c = record_->controls;
  // Needed for correctness, not just speed: SliderMoved stores all three sliders at once, so
  // setting the first one unguarded would overwrite lo and hi in the record with the sliders' old
  // positions.
  updating_ = true;
  r.value->setValue(c.value[slot]);
  r.lo->setValue(c.lo[slot]);
  r.hi->setValue(c.hi[slot]);
  SetText(r.valueEdit, c.value[slot]);
  SetText(r.loEdit, c.lo[slot]);
  SetText(r.hiEdit, c.hi[slot]);
  r.rate->setValue(c.rate[slot]);
  const int index = r.source->findData(c.source[slot]);
  // A source missing from the list shows the first entry, while the record keeps its number.
  r.source->setCurrentIndex(index < 0 ? 0 : index);
  updating_ = false;

  const bool onPage = slot / kRowsPerPage == static_cast<int>(record_->editorPage);
  const int32_t source = c.source[slot];
  const bool set = source == kSourceSet;
  // Set shows the value widgets alone, Random the range without the rate, and any other source the
  // range with the rate.
  const bool animated = !set && source != kSourceRandom;
  r.line->setVisible(onPage);
  r.value->setVisible(set);
  r.valueEdit->setVisible(set);
  for (QWidget* w : std::initializer_list<QWidget*>{r.lo, r.loEdit, r.hi, r.hiEdit})
    w->setVisible(!set);
  r.rate->setVisible(animated);
}

// The page is taken as given, so callers must pass 0 to page count - 1. It is stored in the record
// first because ShowControl and UpdateFileFields read it from there.
void ControlEditor::ShowPage(int page) {
  if (record_ != nullptr) record_->editorPage = static_cast<uint32_t>(page);
  updating_ = true;
  pageSpin_->setValue(page);
  updating_ = false;
  const int pages = record_ != nullptr ? EditorPageCount(*record_) : 1;
  pageLabel_->setText(QString::asprintf("Page %lu of %lu", static_cast<unsigned long>(page + 1),
                                        static_cast<unsigned long>(pages)));
  // Goes over all slots, not just those of the new page, since the rows of the page being left
  // must be hidden.
  for (int s = 0; s < kControlSlotCount; ++s) ShowControl(s);
  UpdateFileFields();
}

void ControlEditor::UpdateFileFields() {
  // With no module, Line serves as a type without a file and page -1 matches neither test below,
  // so both rows end up hidden.
  const ModuleType type = record_ != nullptr ? record_->type : ModuleType::Line;
  const int page = record_ != nullptr ? static_cast<int>(record_->editorPage) : -1;
  const char* label = nullptr;
  const char* path = nullptr;
  if (type == ModuleType::Bitmap) {
    label = "Image filename (or mask):";
    path = record_->bitmapPath;
  } else if (type == ModuleType::Plane) {
    label = "Palette filename (or mask):";
    path = record_->palettePath;
  } else if (type == ModuleType::Warp) {
    label = "Warp File:";
    path = record_->warpPath;
  }
  const bool showFile = record_ != nullptr && label != nullptr && page == 0;
  fileRow_->setVisible(showFile);
  if (showFile) {
    fileLabel_->setText(label);
    fileEdit_->setText(QString::fromLocal8Bit(path));
  }
  // Page 4 is shown as "Page 5". The spinner reaches it only if the highest defined slot is 40 or
  // above.
  const bool showAlpha = record_ != nullptr && page == 4;
  alphaRow_->setVisible(showAlpha);
  if (showAlpha) alphaEdit_->setText(QString::fromLocal8Bit(record_->alphaPath));
}

// The edit beside the moved slider follows it, then all three sliders are stored. The two that did
// not move still mirror the record, so storing them changes nothing.
void ControlEditor::SliderMoved(int slot, QSlider* which) {
  if (updating_) return;
  Row& r = rows_[slot];
  QLineEdit* edit = which == r.value ? r.valueEdit : which == r.lo ? r.loEdit : r.hiEdit;
  SetText(edit, which->value());
  ControlTable& c = record_->controls;
  c.value[slot] = r.value->value();
  c.lo[slot] = r.lo->value();
  c.hi[slot] = r.hi->value();
  Changed();
}

void ControlEditor::EditFinished(int slot, QLineEdit* edit) {
  if (updating_) return;
  Row& r = rows_[slot];
  ControlTable& c = record_->controls;
  bool ok = false;
  // Parsed as 64 bits so that a number too large for the field is clamped rather than refused.
  long long number = edit->text().trimmed().toLongLong(&ok);
  QSlider* slider = edit == r.valueEdit ? r.value : edit == r.loEdit ? r.lo : r.hi;
  int32_t* field = edit == r.valueEdit ? &c.value[slot]
                   : edit == r.loEdit  ? &c.lo[slot]
                                       : &c.hi[slot];
  // Text that is no number brings back the stored value. With a range of 0..255, "300" becomes
  // 255, "-5" becomes 0 and "abc" leaves the field as it was.
  if (!ok) number = *field;
  if (number < c.min[slot]) number = c.min[slot];
  if (number > c.max[slot]) number = c.max[slot];
  const bool differs = *field != static_cast<int32_t>(number);
  *field = static_cast<int32_t>(number);
  // The slider is moved under the flag, otherwise SliderMoved would report the change a second
  // time.
  updating_ = true;
  slider->setValue(*field);
  SetText(edit, *field);
  updating_ = false;
  // Leaving an edit without typing also ends here; the comparison keeps that from marking the
  // display as modified.
  if (differs) Changed();
}

void ControlEditor::SourceChosen(int slot) {
  if (updating_) return;
  ControlTable& c = record_->controls;
  c.source[slot] = rows_[slot].source->currentData().toInt();
  // The new source may need other widgets, so the row is shown again from the record just written.
  ShowControl(slot);
  Changed();
}

void ControlEditor::RateChanged(int slot, int rate) {
  if (updating_) return;
  record_->controls.rate[slot] = rate;
  Changed();
}

// Lets the module define its controls again, then rebuilds the rows instead of only refreshing
// them, because slots, names and slider ranges are read when a row is built. Does nothing for a
// module without that function.
void ControlEditor::Reset() {
  if (record_ == nullptr || record_->ops.defineControls == nullptr) return;
  record_->ops.defineControls(record_);
  ShowModule(record_);
  Changed();
}

void ControlEditor::Browse(char* path, const char* folder, const QString& filter) {
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Browse", QString::fromLocal8Bit(folder), filter);
  // Cancelling the dialog gives an empty name and leaves the path alone.
  if (chosen.isEmpty()) return;
  std::snprintf(path, kPathSize, "%s", chosen.toLocal8Bit().constData());
  // Setting the field's text raises no textEdited, so the change has to be reported here.
  UpdateFileFields();
  Changed();
}

void ControlEditor::Changed() {
  // The model is marked before the signal goes out, so listeners already see it as modified.
  model_.MarkModified();
  emit changed();
}

}  // namespace velmo::config
