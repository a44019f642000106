// Video modes and monitors through SDL2 displays: the modes a display offers, the automatic
// configuration, and the switch the full-screen saver makes (the stored records, texts and
// the pick are in displays/video_mode_record.h). SDL puts the desktop mode
// back when the saver's window closes; the run ends through that close on every signal it
// handles, so the mode is always restored.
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

// The SDL mode the saver switches display 0 to, from its stored mode; false when it stays
// in the current mode (no stored mode, a preview, or no such mode).
bool SwitchVideoMode(Context& ctx, bool coversScreen, SDL_DisplayMode* mode);

}  // namespace velmo
