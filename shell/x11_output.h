// A foreign X11 window as the output (previews, xscreensaver hacks, -window-id): drawn with
// Xlib through an MIT-SHM image where the server offers one (one copy per frame), else a
// plain image. The window belongs to someone else; the output notices when it goes away or
// changes size.
#pragma once

#include <cstdint>
#include <string>

#include "shell/paced_output.h"

namespace velmo {

class X11Output final : public PacedOutput {
 public:
  X11Output() = default;
  ~X11Output() override;

  // Opens its own connection to $DISPLAY and takes `window` at its size. False with the
  // reason.
  bool Open(uint64_t window, std::string* error);
  // True while the window exists; follows a change of its size.
  bool Exists();
  // The next key event the window's owner passed on (press or release), as an X keysym; false
  // when none waits.
  bool NextKey(bool* press, unsigned long* keysym, bool* leftShift);

  void Reshow() override { Show(); }
  void ShowBlack() override;

 private:
  bool MakeImage(int32_t width, int32_t height);
  void FreeImage();
  bool CopyFrame(const gfx::Surface& frame, const uint32_t* palette) override;
  void Show() override;

  void* display_ = nullptr;  // Display*
  uint64_t window_ = 0;
  void* gc_ = nullptr;      // GC
  void* visual_ = nullptr;  // Visual*
  int depth_ = 0;
  void* image_ = nullptr;  // XImage*
  bool shared_ = false;
  int shmId_ = -1;
  void* shmAddress_ = nullptr;
  void* shmInfo_ = nullptr;  // XShmSegmentInfo*
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
};

}  // namespace velmo
