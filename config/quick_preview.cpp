// The quick-preview pane. "Active" names the chosen display from the start of the child
// until 300 ms after it has started (at most 1300 ms), then what it named before.
#include "config/quick_preview.h"

#include <QPalette>

#include "config/sheet_model.h"
#include "displays/context.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"

namespace velmo::config {

namespace {
// Runs a saver child in this widget's window and swaps the stored active display name around its
// start, since the child's arguments carry a window number but no display name. ScheduleRestart
// arms a timer that leads to Restart, which writes the chosen name and starts the child;
// RestoreActive puts the former name back. activeToRestore_ is meaningful only while
// restorePending_ is set.
constexpr int kSettleMs = 300;
constexpr int kIdleLimitMs = 1000;
}  // namespace

QuickPreview::QuickPreview(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_DontCreateNativeAncestors);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  restartTimer_.setSingleShot(true);
  restartTimer_.setInterval(kQuickPreviewDelayMs);
  connect(&restartTimer_, &QTimer::timeout, this, &QuickPreview::Restart);
  restoreTimer_.setSingleShot(true);
  connect(&restoreTimer_, &QTimer::timeout, this, &QuickPreview::RestoreActive);
  // Starting the timer again replaces the longer limit set in Restart, so the name goes back 300
  // ms after the child is up.
  connect(&child_, &SaverChild::started, this, [this] { restoreTimer_.start(kSettleMs); });
  connect(&child_, &SaverChild::finished, this, [this] {
    if (restorePending_) RestoreActive();
  });
}

void QuickPreview::ScheduleRestart() {
  if (model_.ctx().settings.preview == 0) {
    Stop();
    return;
  }
  // A timer already running begins again: changes at 0, 100 and 200 ms give one restart at 450 ms.
  restartTimer_.start();
}

void QuickPreview::Stop() {
  restartTimer_.stop();
  child_.Stop();
  if (restorePending_) RestoreActive();
}

void QuickPreview::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ScheduleRestart();
}

void QuickPreview::hideEvent(QHideEvent* e) {
  Stop();
  QWidget::hideEvent(e);
}

void QuickPreview::Restart() {
  child_.Stop();
  // Must come before the name is read below, or the temporary name would be taken for the one to
  // restore.
  if (restorePending_) RestoreActive();
  Context& ctx = model_.ctx();
  if (ctx.settings.preview == 0 || !isVisible()) return;
  const std::string chosen = chosenName ? chosenName() : model_.CurrentName();
  if (chosen.empty()) return;
  // The child is a separate process and sees only stored settings, so they are written before it
  // starts.
  SaveRegistrySettings(ctx);
  activeToRestore_ = ReadActiveDisplay(ctx);
  WriteActiveDisplay(ctx, chosen.c_str());
  restorePending_ = true;
  child_.Start(QString::fromStdString(model_.options().programPath),
               PreviewArguments(static_cast<unsigned long long>(winId())));
  restoreTimer_.start(kIdleLimitMs + kSettleMs);
}

void QuickPreview::RestoreActive() {
  restoreTimer_.stop();
  if (!restorePending_) return;
  restorePending_ = false;
  WriteActiveDisplay(model_.ctx(), activeToRestore_.c_str());
}

}  // namespace velmo::config
