// The Auxiliary Settings page: the run-time settings, each stored the moment it changes.
// A slider and its edit box show the same number; typing clamps to the slider's range.
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "config/control_editor.h"
#include "config/help.h"
#include "config/pages.h"
#include "config/sheet_model.h"
#include "displays/registry_settings.h"

namespace velmo::config {

namespace {

// Builds a page of controls bound straight to the run-time settings in the model's context. A
// slider row carries a setter; when the slider moves, the setter writes the field, the edit box
// follows, and Store saves the settings and announces the change. Typed text only moves the
// slider, so both ways of entry end in the same handler. Initial values are put in before the
// signals are connected, so opening the page stores nothing. The setters hold references into the
// context, which therefore has to outlive the page.
constexpr int kNever = 241;  // "BlankTimeout": never blank

// The label is tested as well as the value, because 241 is an ordinary number in other rows such
// as "Image quality", which runs from 20 to 500.
QString SettingText(const QString& label, int value) {
  if (label.startsWith("Blank screen timeout") && value == kNever) return "N/A";
  return QString::number(value);
}

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor FromColorRef(uint32_t ref) {
  return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// The inverse of FromColorRef. The top byte stays zero and any alpha is dropped: red 255, green
// 128, blue 0 becomes 0x000080FF.
uint32_t ToColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

void ShowSwatch(QLabel* swatch, uint32_t ref) {
  swatch->setStyleSheet(
      QString("background-color: %1; border: 1px solid black;").arg(FromColorRef(ref).name()));
}

}  // namespace

AuxiliaryPage::AuxiliaryPage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  RuntimeSettings& s = model.ctx().settings;
  auto* layout = new QVBoxLayout(this);
  grid_ = new QGridLayout;
  grid_->setColumnMinimumWidth(1, 220);
  layout->addLayout(grid_);

  // Makes a setter for a plain settings field. The captured reference stands for the field itself,
  // not for this lambda's parameter, so the setter remains usable after the constructor returns.
  auto field = [](int32_t& f) { return [&f](int v) { f = v; }; };
  // The top of the range is the "never" value, so dragging fully right shows "N/A".
  AddSlider("Blank screen timeout", "Minutes", 0, kNever, s.blankTimeout, field(s.blankTimeout));
  AddSlider("Timeout before password is required", "Seconds", 0, 900, s.gracePeriod,
            field(s.gracePeriod));
  AddSlider("Duration override (lengthen or shorten all durations)", "Seconds", -100, 100,
            s.durationMod, field(s.durationMod));
  AddSlider("Scale factor for screen captures", "Percent", 1, 100, s.captureScale,
            field(s.captureScale));
  // This field is read through load() and does not fit the int32_t reference that field() takes,
  // so it gets its own setter; the speed below does the same.
  AddSlider("Image quality", "", 20, 500, s.detail.load(), [&s](int v) { s.detail = v; });
  suggest_ = new QLabel(QString("Suggest: %1").arg(SuggestDetail(model.ctx())), this);
  // AddSlider has already moved nextRow_ on, so minus one is the row just added. Column 3 is free
  // there because the unit is empty. Another row added in between would put this label beside the
  // wrong slider.
  grid_->addWidget(suggest_, nextRow_ - 1, 3);
  AddSlider("Brightness", "Percent", 0, 200, s.brightness, field(s.brightness));
  AddSlider(
      "Animation Speed", "", 0, 30, s.speed.load(), [&s](int v) { s.speed = v; }, false);
  auto* speedScale = new QHBoxLayout;
  speedScale->addWidget(new QLabel("Fast", this));
  speedScale->addStretch(1);
  speedScale->addWidget(new QLabel("Slow", this));
  // The Fast and Slow captions take a grid row of their own; without the increment the next slider
  // would land on top of them.
  grid_->addLayout(speedScale, nextRow_++, 1);
  AddSlider("Seconds to display title", "", 0, 120, s.showName, field(s.showName));
  // More threads draw each frame sooner but keep more cores busy; 1 keeps the saver light.
  const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
  // The processor count can be reported as 0 when unknown, which the clamp turns into 1. The
  // stored count is fitted to this range for display only: 16 on a machine with 8 shows as 8, and
  // the setting is not rewritten until the slider moves.
  AddSlider("Threads drawing each frame", "Threads", 1, cores, std::clamp(s.threads, 1, cores),
            field(s.threads));

  auto* clock = new QHBoxLayout;
  auto* showTime = new QCheckBox("Display Time", this);
  showTime->setChecked(s.showTime != 0);
  auto* setColor = new QPushButton("Set Color...", this);
  swatch_ = new QLabel(this);
  swatch_->setFixedSize(40, 20);
  ShowSwatch(swatch_, s.timeColor);
  clock->addWidget(showTime);
  clock->addWidget(setColor);
  clock->addWidget(swatch_);
  clock->addStretch(1);
  layout->addLayout(clock);
  connect(showTime, &QCheckBox::toggled, this, [this](bool on) {
    model_.ctx().settings.showTime = on ? 1 : 0;
    Store();
  });
  connect(setColor, &QPushButton::clicked, this, [this] {
    RuntimeSettings& rs = model_.ctx().settings;
    const QColor chosen = QColorDialog::getColor(FromColorRef(rs.timeColor), this, "Time Color");
    // A cancelled dialog returns an invalid colour, and then neither the setting nor the swatch
    // changes.
    if (!chosen.isValid()) return;
    rs.timeColor = ToColorRef(chosen);
    ShowSwatch(swatch_, rs.timeColor);
    Store();
  });

  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel("CPU Usage:", this));
  auto* low = new QRadioButton("Low", this);
  auto* normal = new QRadioButton("Normal", this);
  (s.priority == 32 ? normal : low)->setChecked(true);
  options->addWidget(low);
  options->addWidget(normal);
  options->addSpacing(24);
  auto* mouse = new QCheckBox("Disable mouse wakeup", this);
  mouse->setChecked(s.disableMouse != 0);
  auto* tile = new QCheckBox("Tile Screen Captures", this);
  tile->setChecked(s.captureTile != 0);
  options->addWidget(mouse);
  options->addWidget(tile);
  options->addStretch(1);
  layout->addLayout(options);
  // Listening to one button is enough: the two share a parent and exclude each other, so picking
  // Normal switches Low off and this handler stores 32. Connecting both would store each change
  // twice.
  connect(low, &QRadioButton::toggled, this, [this](bool on) {
    model_.ctx().settings.priority = on ? 64 : 32;
    Store();
  });
  connect(mouse, &QCheckBox::toggled, this, [this](bool on) {
    model_.ctx().settings.disableMouse = on ? 1 : 0;
    Store();
  });
  connect(tile, &QCheckBox::toggled, this, [this](bool on) {
    model_.ctx().settings.captureTile = on ? 1 : 0;
    Store();
  });

  auto* help = new QPushButton("Help", this);
  auto* helpRow = new QHBoxLayout;
  helpRow->addStretch(1);
  helpRow->addWidget(help);
  layout->addStretch(1);
  layout->addLayout(helpRow);
  connect(help, &QPushButton::clicked, this,
          [this] { OpenHelp(model_, HelpTopic::AuxiliarySettings); });
}

// Adds one grid row: label, slider, then optionally an edit box and its unit. The slider holds the
// current value, and set runs only from its valueChanged signal.
void AuxiliaryPage::AddSlider(const QString& label, const QString& unit, int min, int max,
                              int initial, std::function<void(int)> set, bool withEdit) {
  const int row = nextRow_++;
  auto* name = new QLabel(label, this);
  name->setWordWrap(true);
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setRange(min, max);
  slider->setPageStep(SliderPageStep(min, max));
  slider->setValue(initial);
  grid_->addWidget(name, row, 0);
  grid_->addWidget(slider, row, 1);
  QLineEdit* edit = nullptr;
  if (withEdit) {
    edit = new QLineEdit(SettingText(label, initial), this);
    edit->setFixedWidth(56);
    grid_->addWidget(edit, row, 2);
    if (!unit.isEmpty()) grid_->addWidget(new QLabel(unit, this), row, 3);
    connect(edit, &QLineEdit::editingFinished, this, [this, label, slider, edit, min, max] {
      const QString text = edit->text().trimmed();
      bool ok = false;
      int v = text.toInt(&ok);
      // "N/A" in any letter case means the top of the range, 241 for the blank timeout. Other text
      // that is not a number falls back to the slider's present value.
      if (text.compare("N/A", Qt::CaseInsensitive) == 0) v = max, ok = true;
      if (!ok) v = slider->value();
      v = std::clamp(v, min, max);
      // The text is rewritten here because setValue sends no signal when the value stays the same.
      // With Brightness at 200, typing 250 clamps to 200, the slider does not move, and the box
      // would otherwise go on showing 250.
      edit->setText(SettingText(label, v));
      slider->setValue(v);
    });
  }
  // The setter must run before Store, or the old value would be saved. Changing the text from code
  // does not raise editingFinished, so the two handlers cannot call each other in a loop.
  connect(slider, &QSlider::valueChanged, this, [this, label, edit, set](int v) {
    set(v);
    if (edit != nullptr) edit->setText(SettingText(label, v));
    Store();
  });
  rows_.push_back({label, {slider, edit}});
}

// Finds a row by its exact label text, so rewording a label in the constructor also changes the
// key callers must use. An unknown label gives null.
QSlider* AuxiliaryPage::slider(const QString& label) const {
  for (const auto& [name, widgets] : rows_)
    if (name == label) return widgets.first;
  return nullptr;
}

// Null means either an unknown label or a row built without an edit box, such as "Animation
// Speed".
QLineEdit* AuxiliaryPage::edit(const QString& label) const {
  for (const auto& [name, widgets] : rows_)
    if (name == label) return widgets.second;
  return nullptr;
}

// Call it after the field has been written. Sliders report values while being dragged, so one drag
// can save and signal many times.
void AuxiliaryPage::Store() {
  SaveRegistrySettings(model_.ctx());
  emit settingsChanged();
}

// The argument begins the sentence on the label, so it should be a capitalised plural.
LaterPage::LaterPage(const QString& what, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(what + " come with a later version of Velmo.", this);
  label->setWordWrap(true);
  layout->addWidget(label);
  layout->addStretch(1);
}

}  // namespace velmo::config
