// The Sound page. Without an analyser "Auto run Sonivr" is hidden; with neither an analyser
// nor the media-player plug-in the launch button is hidden and the sync options disabled.
#include "config/sound_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "config/help.h"
#include "config/sheet_model.h"
#include "displays/registry_settings.h"
#include "soundapps/sound_apps.h"

namespace velmo::config {

// Edits sound options held in the model's context and offers a button that starts the sound
// program. The constructor builds the widgets and ends with Load, which copies the settings into
// them; Store copies them back, saves them and mirrors them to the sound block. RefreshStatus
// changes no setting: it adapts the text, visibility and enabling of the widgets, both from Load
// and whenever the page is shown.
SoundPage::SoundPage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  slowCpu_ = new QCheckBox("Lower image quality when syncing", this);
  autoGain_ = new QCheckBox("Auto Adjust Gain", this);
  showInfo_ = new QCheckBox("Display track info", this);
  autoRun_ = new QCheckBox("Auto run Sonivr", this);
  for (QCheckBox* b : {slowCpu_, autoGain_, showInfo_, autoRun_}) layout->addWidget(b);

  auto* homingRow = new QHBoxLayout;
  homingRow->addWidget(new QLabel("Amplitude homing:", this));
  homingRow->addWidget(new QLabel("Strong", this));
  homing_ = new QSlider(Qt::Horizontal, this);
  homing_->setRange(0, 1000);
  // Integer division gives 1000 / 24 = 41, plus 1 makes a page step of 42, so 24 steps (1008)
  // cross the whole range.
  homing_->setPageStep(1000 / 24 + 1);
  homingRow->addWidget(homing_, 1);
  homingRow->addWidget(new QLabel("Weak", this));
  layout->addLayout(homingRow);

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setFrameShape(QFrame::StyledPanel);
  status_->setMargin(8);
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  launch_ = new QPushButton("Launch Sonivar", this);
  auto* help = new QPushButton("Help", this);
  buttons->addWidget(launch_);
  buttons->addStretch(1);
  buttons->addWidget(help);
  layout->addLayout(buttons);
  layout->addStretch(1);

  connect(launch_, &QPushButton::clicked, this, [this] {
    std::string error;
    // A failed launch that leaves the error text empty shows no message.
    if (!LaunchAnalyser(model_.ctx().registry.store, false, false, &error) && !error.empty())
      model_.Tell("Launch Sonivar", error);
  });
  connect(help, &QPushButton::clicked, this, [this] { OpenHelp(model_, HelpTopic::Sound); });
  Load();
}

// Finds a check box by its exact caption, hidden or not; null when no caption matches.
QCheckBox* SoundPage::box(const QString& caption) const {
  for (QCheckBox* b : {slowCpu_, autoGain_, showInfo_, autoRun_})
    if (b->text() == caption) return b;
  return nullptr;
}

void SoundPage::Load() {
  const RuntimeSettings& s = model_.ctx().settings;
  slowCpu_->setChecked(s.slowCpu != 0);
  autoGain_->setChecked(s.autoGain != 0);
  showInfo_->setChecked(s.showInfo != 0);
  autoRun_->setChecked(s.autoRun != 0);
  // QSlider clamps the value to 0..1000, so a stored rate of 1200 shows as 1000, and the next
  // Store writes 1000.
  homing_->setValue(s.homingRate);
  RefreshStatus();
}

// Hidden or disabled check boxes keep their state, so their settings are written back as loaded.
// The context is filled first because both calls at the end take their values from it.
void SoundPage::Store() {
  Context& ctx = model_.ctx();
  ctx.settings.slowCpu = slowCpu_->isChecked() ? 1 : 0;
  ctx.settings.autoGain = autoGain_->isChecked() ? 1 : 0;
  ctx.settings.showInfo = showInfo_->isChecked() ? 1 : 0;
  ctx.settings.autoRun = autoRun_->isChecked() ? 1 : 0;
  ctx.settings.homingRate = homing_->value();
  SaveRegistrySettings(ctx);
  MirrorSettingsToSoundBlock(ctx);
}

void SoundPage::RefreshStatus() {
  SettingsStore& store = model_.ctx().registry.store;
  const bool analyser = AnalyserVersion(store) != 0;
  const bool plugIn = WinAmpPluginInstalled(store) != 0;
  // The constructor's own Load runs before a caller can set the replacement, so that first status
  // always asks AnalyserRunning.
  const bool running = analyserRunning ? analyserRunning() : AnalyserRunning();
  status_->setText(QString::fromStdString(SoundStatusText(store, running)));
  autoRun_->setVisible(analyser);
  // With only the plug-in present the same button takes the other caption; the click handler is
  // the same in both cases.
  launch_->setText(analyser ? "Launch Sonivar" : "Launch WinAMP");
  launch_->setVisible(analyser || plugIn);
  const bool sync = analyser || plugIn;
  for (QWidget* w : {static_cast<QWidget*>(slowCpu_), static_cast<QWidget*>(showInfo_),
                     static_cast<QWidget*>(autoGain_), static_cast<QWidget*>(homing_)})
    w->setEnabled(sync);
}

void SoundPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the status is refreshed here. Calling Load instead would overwrite edits not yet stored.
  RefreshStatus();
}

}  // namespace velmo::config
