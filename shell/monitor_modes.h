// Video-mode switches of single monitors through XRandR: each monitor's CRTC is set to its
// stored mode in place, and put back as it was when the switch ends, or by a guard process
// when this one ends without putting them back (killed or crashed). (SDL's own mode change
// resizes the whole X screen to the one mode, which drops the other monitors, and leaves the
// mode behind when the process is killed; it serves only a lone monitor XRandR cannot switch.)
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace velmo {

class MonitorModes {
 public:
  MonitorModes() = default;
  ~MonitorModes() { RestoreAll(); }
  MonitorModes(const MonitorModes&) = delete;
  MonitorModes& operator=(const MonitorModes&) = delete;

  // Switches the monitor at `bounds` (its place on the desktop) to a mode of w x h at
  // `refresh` Hz (0: any). On success `bounds` takes the monitor's new size and true is
  // returned; a monitor that cannot be switched keeps its mode.
  bool Switch(SDL_Rect* bounds, int w, int h, int refresh);
  // Starts the guard: a child process that waits for RestoreAll and, when this process ends
  // first, puts the switched monitors back itself. Call once every switch is made, before
  // other threads start.
  void Guard();
  // Puts every switched monitor back in its mode, last switched first, and ends the guard.
  void RestoreAll();
  bool Any() const { return !switched_.empty(); }

 private:
  struct Saved {
    unsigned long crtc = 0;
    unsigned long mode = 0;
    int x = 0, y = 0;
    unsigned short rotation = 0;
    std::vector<unsigned long> outputs;
  };
  static void Restore(void* display, const std::vector<Saved>& switched);
  // The guard's life: waits for a word from RestoreAll; without one, restores.
  [[noreturn]] void RunGuard(int fromParent);
  void EndGuard();

  void* display_ = nullptr;  // Display*, open while a monitor is switched
  std::vector<Saved> switched_;
  int guardPipe_ = -1;  // write end; closing it without a word makes the guard restore
  int guardPid_ = -1;
};

}  // namespace velmo
