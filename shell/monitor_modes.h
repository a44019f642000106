// Video-mode switches of single monitors on a desktop of several, through XRandR: each
// monitor's CRTC is set to its stored mode in place, and put back as it was when the switch
// ends. (SDL's own mode change resizes the whole X screen to the one mode, which drops the
// other monitors, so it serves only a desktop of one monitor.)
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
  // Puts every switched monitor back in its mode, last switched first.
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
  void* display_ = nullptr;  // Display*, open while a monitor is switched
  std::vector<Saved> switched_;
};

}  // namespace velmo
