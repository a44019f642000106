// Helpers for tests that run programs under a private X server: child processes that end
// with the scope, an Xvfb on a display number of its own choosing, screenshots and polling
// with a time limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo::test {

bool HaveProgram(const char* name);
// The standard output of a shell command.
std::string CaptureOutput(const std::string& command);
// Calls `done` every 50 ms until it returns true or `ms` pass; returns its last answer.
bool WaitFor(int ms, const std::function<bool()>& done);

// A child process (searched on PATH), killed and reaped at the end of the scope unless it
// ended before. Extra environment entries (NAME=VALUE) are added to this process's own.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 int keepFd = -1, int keepAs = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // Waits up to `ms` for the exit; the exit status (128 + signal), or -1 while it runs.
  int Wait(int ms);
  // SIGTERM, then Wait(ms).
  int Terminate(int ms);
  bool Running();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Xvfb started with -displayfd, so parallel tests never share a display.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen = "1024x768x24");
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// Xorg with the dummy driver and `monitors` RandR monitors of 800 x 600 side by side (outputs
// DUMMY0, DUMMY1, ...; each also offers 640 x 480). display() is empty when Xorg, its dummy
// driver or xrandr is missing, or the server would not start (Xorg may refuse users without
// a console).
class DummyXServer {
 public:
  explicit DummyXServer(int monitors);
  ~DummyXServer();
  DummyXServer(const DummyXServer&) = delete;
  DummyXServer& operator=(const DummyXServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
  std::string folder_;
};

// A dump of the window (xwd format; "root" for the whole screen) on the display; empty on
// failure.
std::string WindowDump(const std::string& display, const std::string& window);
// Number of distinct pixel values in an xwd dump of a 24/32-bit window (its pixel data is
// the last width x height x 4 bytes).
size_t DistinctPixels(const std::string& dump, int width, int height);

// The pixels (0x00RRGGBB, rows from the top) of the rectangle x, y, width x height of an xwd
// dump of a window of 24 or 32 bits per pixel, laid out as the dump's own header says; empty
// when the rectangle is not inside.
std::vector<uint32_t> PixelsIn(const std::string& dump, int x, int y, int width, int height);

// A plain mapped X11 window of the test's own on $DISPLAY, as a preview host or xscreensaver
// makes one. id() is 0 when it could not be made.
class HostWindow {
 public:
  HostWindow(int width, int height);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  unsigned long id() const { return window_; }
  void Destroy();

 private:
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
};

}  // namespace velmo::test
