// Stored video modes: the 156-byte mode record of the settings (one value per display device,
// "\\.\DisplayN"), the mode texts of the lists, and the pick for speed or colour. No video
// system here: the saver shell and the setup wizard list the modes through SDL and hand them
// in.
#pragma once

#include "platform/export.h"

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
VELMO_EXPORT std::vector<uint8_t> ModeRecord(const VideoMode& mode);
VideoMode ModeFromRecord(const uint8_t* record);

// The device name of display `index` ("\\.\Display1" for the first).
VELMO_EXPORT std::string DeviceName(int index);
// The stored mode of a device; false when it runs in its current mode ("Default").
VELMO_EXPORT bool ReadStoredVideoMode(Context& ctx, const std::string& device, VideoMode* mode);
VELMO_EXPORT void WriteStoredVideoMode(Context& ctx, const std::string& device,
                                       const VideoMode& mode);
VELMO_EXPORT void DeleteStoredVideoMode(Context& ctx, const std::string& device);

// "     256 colors at 640x480 (default refresh)" and the like.
VELMO_EXPORT std::string ModeText(const VideoMode& mode);

// Picks the best mode of `modes` for `bits` as the speed and colour choices do: a mode of the
// wanted depth between 321 x 201 and 800 x 600, preferring 640 x 480, then 640 x 400, else
// the last that fits; 24 falls back to 32, then 8. The pick's frequency is 0. False when none
// fits.
VELMO_EXPORT bool PickAutoMode(const std::vector<VideoMode>& modes, uint32_t bits, VideoMode* best);

}  // namespace velmo
