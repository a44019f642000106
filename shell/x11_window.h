// The X11 side of the saver windows that SDL does not cover: checking the X server before
// anything opens, the root window, and watching a foreign window so that a run drawing into
// it ends when it goes away.
#pragma once

#include <cstdint>
#include <string>

namespace velmo {

// True when $DISPLAY names an X server that accepts a connection; otherwise false with a
// message for the user.
bool CheckXServer(std::string* error);

// The root window of the default screen of $DISPLAY (0 when none).
uint64_t RootWindowId();

// True while the X11 window exists (asked of the X server through its own connection).
// Also true when the server cannot be asked.
class ForeignWindowWatch {
 public:
  explicit ForeignWindowWatch(uint64_t window);
  ~ForeignWindowWatch();
  ForeignWindowWatch(const ForeignWindowWatch&) = delete;
  ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;
  bool Exists();

 private:
  void* display_ = nullptr;  // Display*
  uint64_t window_ = 0;
};

// Keeps X errors about windows and drawables that have gone (a foreign window destroyed
// while we draw into it) from ending the process; other errors go to the previous handler.
void TolerateVanishedWindows();

}  // namespace velmo
