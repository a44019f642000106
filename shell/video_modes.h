// Video modes and monitors through SDL2 displays: the modes a display offers, the automatic
// configuration, the monitors a full-screen saver covers and the switch it makes on each
// (the stored records, texts and the pick are in displays/video_mode_record.h). SDL puts a
// display's desktop mode back when the window that switched it closes; the run ends through
// that close on every signal it handles, so every mode is always restored.
#pragma once

#include <SDL.h>

#include "displays/video_mode_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

struct Context;

// The modes a display offers (SDL must be started).
std::vector<VideoMode> DisplayModes(int display);
// The mode a display runs in now (SDL must be started).
VideoMode DesktopMode(int display);
// For every display: bits 0 deletes its stored mode, 64 does nothing, else the picked mode
// (frequency 0) is stored.
void AutoConfigureVideoMode(Context& ctx, uint32_t bits);

// The SDL mode the saver switches `display` to, from the display's stored mode; false when
// it stays in the current mode (no stored mode, a preview, or no such mode).
bool SwitchVideoMode(Context& ctx, bool coversScreen, int display, SDL_DisplayMode* mode);

// One monitor of a full-screen saver: an SDL display, where it lies on the desktop, and the
// mode the saver switches it to when it has one. Display 0 is the primary monitor.
struct SaverMonitor {
  int display = 0;
  SDL_Rect bounds{};
  bool switchMode = false;  // to `mode`, by SDL's full-screen window (a desktop of one monitor)
  SDL_DisplayMode mode{};
  bool switched = false;  // already in its mode: its window stays borderless over `bounds`
};
// Every display SDL reports (at least one), each with its switch; a display overlapping one
// before it (another X screen, which SDL cannot put a window on) is left out.
std::vector<SaverMonitor> SaverMonitors(Context& ctx, bool coversScreen);
// The number of monitors: SDL's displays once its video is started, else 1.
int32_t MonitorCountOfSdl();

}  // namespace velmo
