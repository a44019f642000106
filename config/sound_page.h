// The Sound page: the sound options ("SlowCPU", "AutoGain", "ShowInfo", "AutoRun",
// "HomingRate"), stored when the page is left or the sheet closes with OK, and the sound
// analyser's status text and launch button.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace velmo::config {

class SheetModel;

class SoundPage : public QWidget {
  Q_OBJECT
 public:
  SoundPage(SheetModel& model, QWidget* parent = nullptr);

  // Shows the stored settings and the analyser's state.
  void Load();
  // Stores the page's settings (page left, or OK).
  void Store();
  // The status text and which controls the analyser's presence allows.
  void RefreshStatus();

  QCheckBox* box(const QString& caption) const;
  QSlider* homingSlider() const { return homing_; }
  QLabel* statusText() const { return status_; }
  QPushButton* launchButton() const { return launch_; }

  // Whether the analyser runs now; tests replace it.
  std::function<bool()> analyserRunning;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  SheetModel& model_;
  QCheckBox* slowCpu_;
  QCheckBox* autoGain_;
  QCheckBox* showInfo_;
  QCheckBox* autoRun_;
  QSlider* homing_;
  QLabel* status_;
  QPushButton* launch_;
};

}  // namespace velmo::config
