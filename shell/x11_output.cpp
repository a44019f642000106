// Xlib drawing into a window made by another program.
#include "shell/x11_output.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "shell/x11_window.h"

namespace velmo {

namespace {

// Draws frames into a foreign window over its own X connection, whose handles are kept untyped and
// cast back by D and I. Open checks the window and prepares a client-side image; after that
// CopyFrame scales each frame into the image and Show sends it to the server. Exists has to be
// polled, because it both reports a vanished window and remakes the image after a resize.
// MakeImage prefers memory shared with the server and falls back to a plain image.
Display* D(void* p) {
  return static_cast<Display*>(p);
}
XImage* I(void* p) {
  return static_cast<XImage*>(p);
}

}  // namespace

// The image and the graphics context go before the connection they need. Null checks make this
// work after an Open that failed halfway, and the window itself is left to its owner.
X11Output::~X11Output() {
  Close();
  FreeImage();
  if (gc_ != nullptr) XFreeGC(D(display_), static_cast<GC>(gc_));
  if (display_ != nullptr) XCloseDisplay(D(display_));
}

bool X11Output::Open(uint64_t window, std::string* error) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    *error = "cannot open the X display";
    return false;
  }
  window_ = window;
  // Xlib's default handler ends the process on a protocol error such as a bad window, so this
  // precedes the first request that names the window.
  TolerateVanishedWindows();
  XWindowAttributes a;
  if (!WindowAttributes(display_, window_, &a)) {
    *error = "no X11 window " + std::to_string(window);
    return false;
  }
  // ScaledRow writes pixels with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and
  // they reach the window unconverted.
  if (a.visual->c_class != TrueColor || a.visual->red_mask != 0xFF0000 ||
      a.visual->green_mask != 0xFF00 || a.visual->blue_mask != 0xFF) {
    *error = "the X11 window " + std::to_string(window) + " has no 24-bit true-colour visual";
    return false;
  }
  visual_ = a.visual;
  depth_ = a.depth;
  gc_ = XCreateGC(D(display_), static_cast<Window>(window_), 0, nullptr);
  // Keys the window's owner sends on (a preview host passes its keys to the saver).
  XSelectInput(D(display_), static_cast<Window>(window_), KeyPressMask | KeyReleaseMask);
  if (!MakeImage(a.width, a.height)) {
    *error = "cannot make an image for the X11 window";
    return false;
  }
  // 32-bit pixels, with 16 ms given as the refresh interval.
  MakeFrame(a.width, a.height, 32, 16);
  ShowBlack();
  return true;
}

// Releases the old image first, so after a failure there is none, and CopyFrame and Show do
// nothing until a later call succeeds.
bool X11Output::MakeImage(int32_t width, int32_t height) {
  FreeImage();
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  Display* d = D(display_);
  Visual* v = static_cast<Visual*>(visual_);
  // Setting the variable to any value, even an empty one, forces the plain image.
  if (XShmQueryExtension(d) && std::getenv("VELMO_NO_XSHM") == nullptr) {
    // On the heap because the image keeps a pointer to it; it must live until FreeImage detaches.
    auto* info = new XShmSegmentInfo{};
    XImage* img = XShmCreateImage(d, v, static_cast<unsigned>(depth_), ZPixmap, nullptr, info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (img != nullptr) {
      // Sized by bytes_per_line, since rows may be padded beyond their pixels.
      info->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height,
                           IPC_CREAT | 0600);
      if (info->shmid >= 0) {
        info->shmaddr = img->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
        info->readOnly = False;
        const bool attached = info->shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, info);
        // The attach request is only queued until now. The round trip brings back a refusal, for
        // instance from a server on another machine, before LastWindowError is read.
        XSync(d, False);
        // The segment lasts until its final detach, so marking it for removal now means it is not
        // left behind if the process dies.
        shmctl(info->shmid, IPC_RMID, nullptr);
        if (attached && LastWindowError() == 0) {
          image_ = img, shmInfo_ = info, shared_ = true;
          imageWidth_ = width, imageHeight_ = height;
          return true;
        }
        if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
      }
      img->data = nullptr;
      XDestroyImage(img);
    }
    delete info;
  }
  // Allocated with calloc because XDestroyImage later releases it with the image.
  char* data = static_cast<char*>(std::calloc(static_cast<size_t>(width) * height, 4));
  XImage* img = XCreateImage(d, v, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (img == nullptr) {
    std::free(data);
    return false;
  }
  image_ = img;
  shared_ = false;
  imageWidth_ = width, imageHeight_ = height;
  return true;
}

void X11Output::FreeImage() {
  if (image_ == nullptr) return;
  if (shared_) {
    auto* info = static_cast<XShmSegmentInfo*>(shmInfo_);
    // The server lets go of the segment, confirmed by the sync, before it is unmapped here.
    XShmDetach(D(display_), info);
    XSync(D(display_), False);
    shmdt(info->shmaddr);
    I(image_)->data = nullptr;
    delete info;
    shmInfo_ = nullptr;
  }
  XDestroyImage(I(image_));  // frees the plain image's data too
  image_ = nullptr;
}

bool X11Output::Exists() {
  XWindowAttributes a;
  if (!WindowAttributes(display_, window_, &a)) return false;
  if (a.width != imageWidth_ || a.height != imageHeight_) {
    // Wait for no frame copy: the image is only touched on this thread.
    MakeImage(a.width, a.height);
  }
  return true;
}

// Hands out one key per call, so the caller repeats until false, when the outputs are left
// untouched. XPending keeps it from blocking, and other events are discarded. Keysym index 0
// ignores modifiers, so Shift with C still reads as a lowercase c.
bool X11Output::NextKey(bool* press, unsigned long* keysym, bool* leftShift) {
  Display* d = D(display_);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != KeyPress && e.type != KeyRelease) continue;
    *press = e.type == KeyPress;
    *keysym = XLookupKeysym(&e.xkey, 0);
    *leftShift = *keysym == XK_Shift_L;
    return true;
  }
  return false;
}

bool X11Output::CopyFrame(const gfx::Surface& frame, const uint32_t* palette) {
  if (image_ == nullptr) return false;
  XImage* img = I(image_);
  for (int32_t y = 0; y < imageHeight_; ++y)
    ScaledRow(
        frame, palette, y, imageWidth_, imageHeight_,
        reinterpret_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->bytes_per_line);
  return true;
}

void X11Output::Show() {
  if (image_ == nullptr) return;
  Display* d = D(display_);
  const Window w = static_cast<Window>(window_);
  GC gc = static_cast<GC>(gc_);
  // The shared path sends only a request, not the pixels. Its False argument asks for no
  // completion event, so the sync that follows does the waiting.
  if (shared_)
    XShmPutImage(d, w, gc, I(image_), 0, 0, 0, 0, static_cast<unsigned>(imageWidth_),
                 static_cast<unsigned>(imageHeight_), False);
  else
    XPutImage(d, w, gc, I(image_), 0, 0, 0, 0, static_cast<unsigned>(imageWidth_),
              static_cast<unsigned>(imageHeight_));
  // The server has read the image before the next frame is copied into it.
  XSync(d, False);
}

void X11Output::ShowBlack() {
  if (image_ == nullptr) return;
  XImage* img = I(image_);
  // All-zero pixels are black under the colour masks Open insists on.
  std::memset(img->data, 0, static_cast<size_t>(img->bytes_per_line) * img->height);
  Show();
}

}  // namespace velmo
