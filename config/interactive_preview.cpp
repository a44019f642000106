// The interactive preview window. Its child process is started 200 ms after the window got
// its size (and after every later size change), so a drag of the frame starts one child.
#include "config/interactive_preview.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cstring>

#include "config/sheet_model.h"
#include "config/x11_keys.h"
#include "displays/context.h"
#include "displays/registry_settings.h"

namespace velmo::config {

namespace {

// Runs a child process inside a frameless window and keeps it in step with the display being
// edited. An edit arms one timer, which saves the preview display and shortly afterwards raises a
// reload request in the model's context. A size change stops the child and arms a second timer,
// which starts it again on the host widget's window. Keys typed here are forwarded to that window,
// and their echoes are counted so that they are not forwarded again. Closing stores the placement
// and stops both timers and the child before the window goes.
constexpr char kPlacementValue[] = "PreviewPos";
constexpr int kReloadDelayMs = 20;

// Writes the lowest byte first whatever the machine's byte order: 44 becomes 2C 00 00 00.
void Put(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get(const uint8_t* at) {
  // The top byte is widened to unsigned first, as shifting a promoted int by 24 could run into its
  // sign bit.
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The frame's texture: brushed bronze made from the program's own generator, tiled.
const QPixmap& FrameTexture() {
  // Built on the first call and kept, so a repaint costs no pixel work. A pixmap needs the running
  // application object, which rules out a namespace-level constant.
  static const QPixmap texture = [] {
    QImage image(64, 64, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < 64; ++y) {
      // One draw per row gives a grain of 0 to 31 shared by its 64 pixels, which makes the
      // horizontal streaks. The fixed seed makes the texture the same in every run.
      state = state * 214013 + 2531011;
      const int grain = static_cast<int>((state >> 16) & 0x1F);
      for (int x = 0; x < 64; ++x) {
        state = state * 214013 + 2531011;
        const int noise = static_cast<int>((state >> 16) & 0x0F);
        const int wave = ((x + y) % 16) < 8 ? 6 : 0;
        // Ranges from 96 to 96 + 31 + 15 + 6 = 148, so the channels stay between 76 and 188 and
        // need no clamping.
        const int base = 96 + grain + noise + wave;
        image.setPixel(x, y, qRgb(base + 40, base + 20, base - 20));
      }
    }
    return QPixmap::fromImage(image);
  }();
  return texture;
}

}  // namespace

std::array<uint8_t, kPlacementSize> EncodePlacement(const Placement& p) {
  std::array<uint8_t, kPlacementSize> out{};
  Put(&out[0], kPlacementSize);
  Put(&out[4], 0);
  Put(&out[8], p.showCmd);
  // Fills the two positions at offsets 12 to 27 with -1; DecodePlacement does not read them.
  for (int i = 12; i < 28; i += 4) Put(&out[i], static_cast<uint32_t>(-1));
  Put(&out[28], static_cast<uint32_t>(p.left));
  Put(&out[32], static_cast<uint32_t>(p.top));
  Put(&out[36], static_cast<uint32_t>(p.right));
  Put(&out[40], static_cast<uint32_t>(p.bottom));
  return out;
}

bool DecodePlacement(const uint8_t* data, uint32_t size, Placement* p) {
  // The size is tested first, so a record of another length is never read.
  if (size != kPlacementSize || Get(data) != kPlacementSize) return false;
  p->showCmd = Get(data + 8);
  p->left = static_cast<int32_t>(Get(data + 28));
  p->top = static_cast<int32_t>(Get(data + 32));
  p->right = static_cast<int32_t>(Get(data + 36));
  p->bottom = static_cast<int32_t>(Get(data + 40));
  // An empty or inverted rectangle is refused, but by then the fields of p are already
  // overwritten: use p only when the result is true.
  return p->right > p->left && p->bottom > p->top;
}

InteractivePreview::InteractivePreview(SheetModel& model)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), model_(model) {
  setWindowTitle("Preview Window");
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(3 * kPreviewFrame, 3 * kPreviewFrame);
  host_ = new QWidget(this);
  // The child needs a real window id to draw into, so the host gets its own native window.
  host_->setAttribute(Qt::WA_NativeWindow);
  host_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  host_->setAutoFillBackground(true);
  QPalette p = host_->palette();
  p.setColor(QPalette::Window, Qt::black);
  host_->setPalette(p);
  // Mouse input stays with the frame: the inside drags the window.
  host_->setAttribute(Qt::WA_TransparentForMouseEvents);
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshDelayMs);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    SavePreview();
    // The reload request follows the save after a short pause. Passing this as context drops the
    // pending call if the window is deleted in between.
    QTimer::singleShot(kReloadDelayMs, this, &InteractivePreview::RequestReload);
  });
  restartTimer_.setSingleShot(true);
  restartTimer_.setInterval(kRestartAfterResizeMs);
  connect(&restartTimer_, &QTimer::timeout, this, &InteractivePreview::StartChild);
}

InteractivePreview::~InteractivePreview() = default;

void InteractivePreview::SavePreview() {
  model_.SavePreviewDisplay();
  ++saves_;
}

void InteractivePreview::RequestReload() {
  model_.ctx().Sound().previewReloadRequest = 1;
}

// Does not start the child itself: the resize event that comes with showing the window arms
// restartTimer_, which does.
void InteractivePreview::Open() {
  SavePreview();
  RequestReload();
  Placement placement;
  uint8_t stored[kPlacementSize];
  // The order of the two tests matters, as stored is uninitialised until ReadSetting has filled
  // it.
  const bool known =
      ReadSetting(model_.ctx(), kPlacementValue, kRegBinary, stored, sizeof stored) != 0 &&
      DecodePlacement(stored, sizeof stored, &placement);
  setGeometry(known ? QRect(placement.left, placement.top, placement.right - placement.left,
                            placement.bottom - placement.top)
                    : QRect(0, 0, 300, 300));
  onTop_ = false;
  maximised_ = known && placement.showCmd == kShowMaximized;
  if (maximised_)
    showMaximized();
  else
    show();
  activateWindow();
}

void InteractivePreview::StorePlacement() {
  // For a maximised window the normal rectangle is kept, so that Restore still has a size to
  // return to in the next session.
  const QRect normal = maximised_ ? normalGeometry() : geometry();
  Placement p;
  p.showCmd = maximised_ ? kShowMaximized : kShowNormal;
  p.left = normal.left();
  p.top = normal.top();
  // Right and bottom lie one past the last pixel, unlike QRect::right(). Left 100 with width 300
  // is stored as 400, and Open gets 400 - 100 = 300 back.
  p.right = normal.left() + normal.width();
  p.bottom = normal.top() + normal.height();
  const auto bytes = EncodePlacement(p);
  WriteSetting(model_.ctx(), kPlacementValue, kRegBinary, bytes.data(), kPlacementSize);
}

void InteractivePreview::CloseInteractivePreview() {
  if (closing_) return;
  // Must be set before close(), because closeEvent would otherwise ignore the event and call back
  // here. It also keeps a late resize from arming restartTimer_ again.
  closing_ = true;
  StorePlacement();
  refreshTimer_.stop();
  restartTimer_.stop();
  child_.Stop();
  emit closed();
  close();
}

void InteractivePreview::closeEvent(QCloseEvent* e) {
  if (!closing_) {
    e->ignore();
    CloseInteractivePreview();
    return;
  }
  QWidget::closeEvent(e);
}

void InteractivePreview::RefreshPreviewSoon() {
  refreshTimer_.start();
}

void InteractivePreview::StartChild() {
  RequestReload();
  // The window id is asked for at each start, as the native window may have been recreated since
  // the last one.
  child_.Start(QString::fromStdString(model_.options().programPath),
               PreviewArguments(static_cast<unsigned long long>(host_->winId())));
}

void InteractivePreview::SetMaximised(bool on) {
  maximised_ = on;
  if (on)
    showMaximized();
  else
    showNormal();
}

void InteractivePreview::SetAlwaysOnTop(bool on) {
  onTop_ = on;
  // Taken before the flag changes: Qt hides a window whose flags change, so it has to be placed
  // and shown again below. The child is stopped first because its host window may be replaced.
  const QRect place = geometry();
  child_.Stop();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  setGeometry(place);
  if (maximised_)
    showMaximized();
  else
    show();
  restartTimer_.start();
}

// A corner returns two edges, the inside none. In a window 300 wide, x from 0 to 15 is left and
// from 284 to 299 right; the minimum size of three frames keeps the two bands apart.
Qt::Edges InteractivePreview::EdgesAt(const QPoint& p) const {
  Qt::Edges edges;
  if (p.x() < kPreviewFrame) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kPreviewFrame) edges |= Qt::RightEdge;
  if (p.y() < kPreviewFrame) edges |= Qt::TopEdge;
  if (p.y() >= height() - kPreviewFrame) edges |= Qt::BottomEdge;
  return edges;
}

void InteractivePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inside =
      rect().adjusted(kPreviewFrame, kPreviewFrame, -kPreviewFrame, -kPreviewFrame);
  QRegion frame(rect());
  // Clips painting to the frame, leaving the host's area alone.
  painter.setClipRegion(frame.subtracted(QRegion(inside)));
  painter.drawTiledPixmap(rect(), FrameTexture());
  painter.setPen(QColor(230, 210, 170));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(QColor(60, 40, 20));
  // This line lies just outside the host: in a 300-pixel window it runs at 15 and 284, both within
  // the frame.
  painter.drawRect(inside.adjusted(-1, -1, 0, 0));
}

void InteractivePreview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  host_->setGeometry(rect().adjusted(kPreviewFrame, kPreviewFrame, -kPreviewFrame, -kPreviewFrame));
  if (closing_) return;
  child_.Stop();
  restartTimer_.start();
}

void InteractivePreview::mousePressEvent(QMouseEvent* e) {
  activateWindow();
  // There is no native window handle until the window is created. The move or resize is then left
  // to the window system, so no mouse-move handling is needed here.
  if (e->button() != Qt::LeftButton || windowHandle() == nullptr) return;
  const Qt::Edges edges = EdgesAt(e->position().toPoint());
  if (edges)
    windowHandle()->startSystemResize(edges);
  else
    windowHandle()->startSystemMove();
}

void InteractivePreview::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  menu.addAction("Maximize", this, [this] { SetMaximised(true); });
  menu.addAction("Restore", this, [this] { SetMaximised(false); });
  menu.addSeparator();
  QAction* top = menu.addAction("Always on Top", this, [this] { SetAlwaysOnTop(!onTop_); });
  top->setCheckable(true);
  top->setChecked(onTop_);
  // Esc toggles the saver's frame-rate overlay.
  menu.addAction("Frame Rate", this, [this] {
    // The key handlers keep Esc away from PassOn, so it is sent directly, as a press and a
    // release.
    const uint64_t window = host_->winId();
    SendKeyToWindow(window, true, kEscapeKeyCode, 0);
    SendKeyToWindow(window, false, kEscapeKeyCode, 0);
  });
  menu.addSeparator();
  menu.addAction("Close", this, &InteractivePreview::CloseInteractivePreview);
  menu.exec(e->globalPos());
}

void InteractivePreview::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  PassOn(e, true);
}

void InteractivePreview::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Esc restores a maximised window and is not passed on.
    if (maximised_) SetMaximised(false);
    e->accept();
    return;
  }
  PassOn(e, false);
}

void InteractivePreview::PassOn(QKeyEvent* e, bool press) {
  // What we send to the saver's window comes back to us as well: that echo is dropped.
  const uint32_t key = e->nativeScanCode() * 2 + (press ? 1 : 0);
  auto echo = pendingEchoes_.find(key);
  if (echo != pendingEchoes_.end()) {
    // Two presses sent before any echo leave a count of 2, and the next two arrivals are
    // swallowed. The entry goes at zero, so finding one means an echo is still due.
    if (--echo->second == 0) pendingEchoes_.erase(echo);
    return;
  }
  // Counted only when sending succeeded; otherwise the next real keystroke would be taken for an
  // echo and lost.
  if (SendKeyToWindow(host_->winId(), press, e->nativeScanCode(), e->nativeModifiers()))
    ++pendingEchoes_[key];
}

}  // namespace velmo::config
