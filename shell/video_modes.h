// Video modes and monitors through SDL2 displays: the stored mode per display device (the
// 156-byte mode record of the settings), the mode text of the lists, picking a mode for
// speed or colour, and the switch the full-screen saver makes. SDL puts the desktop mode
// back when the saver's window closes; the run ends through that close on every signal it
// handles, so the mode is always restored.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

struct Context;

// Offsets in the mode record of the fields in use.
constexpr uint32_t kModeSizeOffset = 36;    // 16-bit record size (156)
constexpr uint32_t kModeFieldsOffset = 40;  // 32-bit mask of the fields set
constexpr uint32_t kModeBitsOffset = 104;   // bits per pixel
constexpr uint32_t kModeWidthOffset = 108;
constexpr uint32_t kModeHeightOffset = 112;
constexpr uint32_t kModeFrequencyOffset = 120;

struct VideoMode {
  uint32_t bitsPerPixel = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frequency = 0;  // Hz; 0 or 1: the device's default
};

// The record of a mode and back.
std::vector<uint8_t> ModeRecord(const VideoMode& mode);
VideoMode ModeFromRecord(const uint8_t* record);

// The device name of SDL display `index` ("\\.\Display1" for the first).
std::string DeviceName(int index);
// The stored mode of a device; false when it runs in its current mode ("Default").
bool ReadStoredVideoMode(Context& ctx, const std::string& device, VideoMode* mode);
void WriteStoredVideoMode(Context& ctx, const std::string& device, const VideoMode& mode);
void DeleteStoredVideoMode(Context& ctx, const std::string& device);

// "     256 colors at 640x480 (default refresh)" and the like.
std::string ModeText(const VideoMode& mode);

// The modes a display offers (SDL must be started).
std::vector<VideoMode> DisplayModes(int display);
// The mode a display runs in now (SDL must be started).
VideoMode DesktopMode(int display);
// Picks the best mode of `modes` for `bits` as the speed and colour buttons do; false when
// none fits. 24 falls back to 32, then 8.
bool PickAutoMode(const std::vector<VideoMode>& modes, uint32_t bits, VideoMode* best);
// For every display: bits 0 deletes its stored mode, 64 does nothing, else the picked mode
// (frequency 0) is stored.
void AutoConfigureVideoMode(Context& ctx, uint32_t bits);

// The SDL mode the saver switches display 0 to, from its stored mode; false when it stays
// in the current mode (no stored mode, a preview, or no such mode).
bool SwitchVideoMode(Context& ctx, bool coversScreen, SDL_DisplayMode* mode);

}  // namespace velmo
