// The interactive preview window: a free-floating frameless window with a textured frame of
// 16 pixels in which a `velmo /P<ID>` child shows the display being edited, saved as
// "Preview". Dragged by its inside, resized by its frame, maximised and kept on top from its
// menu; its placement is kept in "PreviewPos" (a 44-byte window-placement record).
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>

#include "config/preview_process.h"

namespace velmo::config {

class SheetModel;

constexpr int kPreviewFrame = 16;
constexpr int kRefreshDelayMs = 100;
constexpr int kRestartAfterResizeMs = 200;
constexpr uint32_t kPlacementSize = 44;
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kShowMaximized = 3;

// The window-placement record: length, flags, shown state, minimised and maximised
// positions, normal rectangle (left, top, right, bottom), little-endian 32-bit fields.
struct Placement {
  uint32_t showCmd = kShowNormal;
  int32_t left = 0, top = 0, right = 300, bottom = 300;
};
std::array<uint8_t, kPlacementSize> EncodePlacement(const Placement& p);
bool DecodePlacement(const uint8_t* data, uint32_t size, Placement* p);

class InteractivePreview : public QWidget {
  Q_OBJECT
 public:
  explicit InteractivePreview(SheetModel& model);
  ~InteractivePreview() override;

  // Saves "Preview", asks the running previews to reload it, shows the window where it was.
  void Open();
  // Stores the placement, stops the child and deletes the window (later).
  void CloseInteractivePreview();
  // Saves "Preview" and asks for a reload 100 ms after the last of a burst of changes.
  void RefreshPreviewSoon();

  bool maximised() const { return maximised_; }
  bool alwaysOnTop() const { return onTop_; }
  int previewSaves() const { return saves_; }
  SaverChild& child() { return child_; }
  QWidget* host() const { return host_; }

  void SetMaximised(bool on);
  void SetAlwaysOnTop(bool on);

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SavePreview();
  void RequestReload();
  void StartChild();
  void StorePlacement();
  Qt::Edges EdgesAt(const QPoint& p) const;
  void PassOn(QKeyEvent* e, bool press);

  SheetModel& model_;
  SaverChild child_;
  QWidget* host_;
  QTimer refreshTimer_;  // 666
  QTimer restartTimer_;  // 667
  bool maximised_ = false;
  bool onTop_ = false;
  bool closing_ = false;
  int saves_ = 0;
  std::map<uint32_t, int> pendingEchoes_;  // keys sent on, by code * 2 + press
};

}  // namespace velmo::config
