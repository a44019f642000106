// The quick-preview pane: a native window in which a `velmo /P<ID>` child shows the chosen
// display. 250 ms after a change the running child is stopped and a new one started with
// the chosen display "Active" for a moment; nothing starts while "Preview" is off.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "config/preview_process.h"

namespace velmo::config {

class SheetModel;

constexpr int kQuickPreviewDelayMs = 250;

class QuickPreview : public QWidget {
  Q_OBJECT
 public:
  QuickPreview(SheetModel& model, QWidget* parent = nullptr);

  // Restarts the preview 250 ms from now (a burst of changes restarts it once).
  void ScheduleRestart();
  void Stop();
  bool running() const { return child_.running(); }
  SaverChild& child() { return child_; }
  // The display the pane shows; unset: the sheet's current display.
  std::function<std::string()> chosenName;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Restart();
  void RestoreActive();

  SheetModel& model_;
  SaverChild child_;
  QTimer restartTimer_;
  QTimer restoreTimer_;
  std::string activeToRestore_;
  bool restorePending_ = false;
};

}  // namespace velmo::config
