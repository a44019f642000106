// The host entry points: a process-wide embedded program drawing into a host's pixel buffer,
// either frame by frame on the host's thread (DisplayAFrame and its set-up, draw and
// clean-up states) or on an animation thread of its own. No C++ exception leaves them.
#include "displays/host_entry.h"

#include <cstdio>
#include <memory>
#include <string>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_switch.h"
#include "engine/frame_loop.h"
#include "engine/palette.h"
#include "engine/sound_block.h"
#include "include/velmo/host.h"
#include "platform/output_device.h"

namespace velmo {
namespace {

// The host's pixel buffer as an output device: 32-bit B, G, R, X rows, shown by the host.
class HostBufferOutput final : public OutputDevice {
 public:
  // Copies the target record, not the pixels: the memory stays the host's and has to remain valid
  // while this device is in use.
  explicit HostBufferOutput(const VelmoHostTarget& t) : target_(t) {}
  int32_t Width() const override { return target_.width; }
  int32_t Height() const override { return target_.height; }
  int32_t BitsPerPixel() const override { return 32; }
  gfx::Surface Frame() override {
    gfx::Surface s;
    s.pixels = static_cast<uint8_t*>(target_.pixels);
    s.width = target_.width;
    s.height = target_.height;
    s.bitsPerPixel = 32;
    s.stride = target_.stride;
    s.topDown = true;
    return s;
  }
  // Nothing to do for a palette, since the device reports 32 bits per pixel.
  void SetPalette(const OutputColour*, int) override {}
  void Flush() override {}

 private:
  VelmoHostTarget target_;
};

// Two independent outputs share one context: device and target serve the frame-by-frame calls,
// threadDevice and threadTarget serve the animation thread. Each target holds a raw pointer into
// its device, so a device may be replaced or freed only once nothing draws through that pointer.
struct HostState {
  std::unique_ptr<Context> ctx;  // while initialised (the sound block is then open)
  HostAction action = HostAction::SetUpFrame;
  // The target of the last set-up or reset; DrawFrame compares the host's new one with it to
  // notice a moved, resized or reallocated buffer.
  VelmoHostTarget stored{};
  std::unique_ptr<HostBufferOutput> device;
  OutputTarget target;
  // StartAnimationThread's own output.
  std::unique_ptr<HostBufferOutput> threadDevice;
  OutputTarget threadTarget;
  char breadcrumb[kBreadcrumbSize] = {};
};

// Built on the first call and then shared by the whole process, so the entry points keep their
// progress between calls.
HostState& Host() {
  static HostState state;
  return state;
}

// Requires rows of at least four bytes per pixel, so a buffer 800 wide needs a stride of 3200 or
// more; a negative stride is refused.
bool Usable(const VelmoHostTarget* t) {
  return t != nullptr && t->pixels != nullptr && t->width > 0 && t->height > 0 &&
         t->pixelFormat == VELMO_PIXELS_XRGB8888 && t->stride >= 4 * t->width;
}

// Leaves out pixelFormat because both sides have already passed Usable, which admits a single
// format.
bool SameTarget(const VelmoHostTarget& a, const VelmoHostTarget& b) {
  return a.pixels == b.pixels && a.width == b.width && a.height == b.height &&
         a.stride == b.stride && a.window == b.window && a.left == b.left && a.top == b.top &&
         a.right == b.right && a.bottom == b.bottom;
}

// The rectangle of a target: its own, cut to the buffer; the whole buffer when empty.
OutputRect RectangleOf(const VelmoHostTarget& t) {
  // With an 800-wide buffer, left -10 and right 900 become 0 and 800. A rectangle wholly outside
  // ends up empty after the cuts and also falls back to the whole buffer.
  OutputRect r{t.left, t.top, t.right, t.bottom};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > t.width) r.right = t.width;
  if (r.bottom > t.height) r.bottom = t.height;
  if (r.Empty()) r = OutputRect{0, 0, t.width, t.height};
  return r;
}

int32_t Initialize() {
  HostState& h = Host();
  // A repeated initialise starts over: the old context is shut down first, so its thread is
  // stopped and its end is counted.
  if (h.ctx != nullptr) CleanUpSaver();
  auto ctx = std::make_unique<Context>();
  SoundBlockView view;
  std::string error;
  // The context goes into the host state only after the sound block has opened. On failure ctx
  // stays null, and the next DisplayAFrame or StartAnimationThread tries again.
  if (!OpenSoundBlock(view, &error)) {
    std::fprintf(stderr, "velmo: cannot open the shared sound block: %s\n", error.c_str());
    return 0;
  }
  ctx->UseSharedSoundBlock(std::move(view));
  h.ctx = std::move(ctx);
  h.action = HostAction::SetUpFrame;
  Context& c = *h.ctx;
  StartProgramSettings(c);
  Breadcrumb(c.animation.breadcrumb, "InitializeSaver()");
  CountSaverStart(c.Sound());
  InitializePalettes(c);
  InstallDisplayServices(c);  // set-up reads the settings and loads the active display
  return 1;
}

int32_t SetUpFrame(HostState& h, const VelmoHostTarget* t) {
  Breadcrumb(h.breadcrumb, "ACTION_SETUPFRAME");
  // A null target or null pixels counts as "not ready yet": the result is 1 and the action stays
  // SetUpFrame, so a later call can set up. A buffer that is present but unusable gives 0.
  if (!Usable(t)) return t == nullptr || t->pixels == nullptr ? 1 : 0;
  Context& ctx = *h.ctx;
  h.stored = *t;
  h.device = std::make_unique<HostBufferOutput>(*t);
  h.target.window = h.device.get();
  h.target.rectangle = RectangleOf(*t);
  ctx.running.store(1);
  // A failed set-up is closed at once and leaves the action at SetUpFrame, so the next call starts
  // set-up afresh.
  if (SetUpAnimation(ctx, h.target, h.breadcrumb) == 0) {
    CloseAnimation(ctx, h.target, h.breadcrumb);
    return 0;
  }
  // Zero stands for "not set", so a start tick that set-up has already stored is kept.
  if (ctx.animation.startTick == 0) ctx.animation.startTick = ctx.Now();
  h.action = HostAction::DrawFrame;
  return 1;
}

int32_t DrawFrame(HostState& h, const VelmoHostTarget* t) {
  Context& ctx = *h.ctx;
  if (t == nullptr || t->pixels == nullptr) {
    Breadcrumb(h.breadcrumb, "ACTION_DRAWFRAME:  HDC: 0");
    return 1;
  }
  char text[kBreadcrumbSize];
  std::snprintf(text, sizeof text, "ACTION_DRAWFRAME:  HDC: %lu   RECT: {%lu,%lu,%lu,%lu}",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t->pixels)),
                static_cast<unsigned long>(t->left), static_cast<unsigned long>(t->top),
                static_cast<unsigned long>(t->right), static_cast<unsigned long>(t->bottom));
  // Recorded before the check below, so the breadcrumb also shows the values of a target that is
  // then refused.
  Breadcrumb(h.breadcrumb, text);
  if (!Usable(t)) return 0;
  if (!SameTarget(*t, h.stored)) {
    Breadcrumb(h.breadcrumb, "ACTION_SETUPFRAME.resetting output info");
    // The old device is released only after the target and the context's output point at the new
    // one, so neither is left with a dangling pointer.
    auto device = std::make_unique<HostBufferOutput>(*t);
    h.target.window = device.get();
    h.target.rectangle = RectangleOf(*t);
    ctx.output.windowContext = device.get();
    ctx.output.outputRect = h.target.rectangle;
    h.device = std::move(device);
    h.stored = *t;
  }
  // One host call advances the animation by three frames.
  for (int i = 0; i < 3; ++i) RenderFrame(ctx, h.target, h.breadcrumb);
  return 1;
}

int32_t HostFrame(const VelmoHostTarget* t) {
  HostState& h = Host();
  // DisplayAFrame may be the first entry point a host calls; it initialises on demand and then
  // goes straight on to set-up.
  if (h.ctx == nullptr) {
    Breadcrumb(h.breadcrumb, "NULL lpTSVSNV");
    if (Initialize() == 0) return 0;
  }
  switch (h.action) {
    case HostAction::SetUpFrame:
      return SetUpFrame(h, t);
    case HostAction::DrawFrame:
      return DrawFrame(h, t);
    case HostAction::CleanUpFrame:
      Breadcrumb(h.breadcrumb, "ACTION_CLEANUPFRAME");
      CloseAnimation(*h.ctx, h.target, h.breadcrumb);
      Breadcrumb(h.breadcrumb, "End Animation loop");
      return 1;
  }
  return 0;
}

int32_t StartThread(const VelmoHostTarget* t) {
  HostState& h = Host();
  if (!Usable(t)) return 0;
  if (h.ctx == nullptr && Initialize() == 0) return 0;
  // Kept in the host state rather than on the stack, because the thread goes on drawing through it
  // after this call returns.
  h.threadDevice = std::make_unique<HostBufferOutput>(*t);
  h.threadTarget.window = h.threadDevice.get();
  h.threadTarget.rectangle = RectangleOf(*t);
  velmo::StartAnimationThread(*h.ctx, h.threadTarget);
  return 1;
}

int32_t CleanUp() {
  HostState& h = Host();
  if (h.ctx == nullptr) return 1;
  Breadcrumb(h.ctx->animation.breadcrumb, "CleanUpSaver()");
  // Only a set-up animation needs closing. The clean-up action is run through HostFrame, which
  // ignores the null target in that state, and the action is then put back.
  if (h.action == HostAction::DrawFrame) {
    h.action = HostAction::CleanUpFrame;
    HostFrame(nullptr);
    h.action = HostAction::SetUpFrame;
  }
  // The thread has to end before the modules and the context it draws with are freed. The devices
  // go last, since the context's output can still point at one of them until it is reset.
  StopAnimationThread(*h.ctx);
  CountSaverEnd(h.ctx->Sound(), false);
  FreeAllModules(h.ctx->lists);
  h.ctx.reset();  // closes the sound block
  h.device.reset();
  h.threadDevice.reset();
  h.action = HostAction::SetUpFrame;
  return 1;
}

// Runs an entry point so that nothing but its result leaves it.
template <typename Fn>
int32_t Contained(Fn&& fn) noexcept {
  try {
    // An exception becomes 0, the same result as an ordinary failure, because the callers on the
    // other side of the C interface cannot catch it.
    return fn();
  } catch (...) {
    return 0;
  }
}

}  // namespace

Context* HostedContext() {
  return Host().ctx.get();
}

const char* HostBreadcrumb() {
  return Host().breadcrumb;
}

}  // namespace velmo

extern "C" {

int32_t InitializeSaver(void) {
  return velmo::Contained([] { return velmo::Initialize(); });
}

int32_t DisplayAFrame(const VelmoHostTarget* target) {
  return velmo::Contained([target] { return velmo::HostFrame(target); });
}

int32_t StartAnimationThread(const VelmoHostTarget* target) {
  return velmo::Contained([target] { return velmo::StartThread(target); });
}

int32_t CleanUpSaver(void) {
  return velmo::Contained([] { return velmo::CleanUp(); });
}

}  // extern "C"
