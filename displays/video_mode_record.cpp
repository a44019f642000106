// Stored video modes, their texts and the automatic pick.
#include "displays/video_mode_record.h"

#include <cstdio>
#include <cstring>

#include "displays/context.h"
#include "displays/registry_settings.h"

namespace velmo {

namespace {

// Converts video modes to and from the binary record stored under a device's name, words them for
// lists and picks one automatically. ModeRecord and ModeFromRecord share the header's offsets, so
// a changed offset affects both writing and reading of stored records. Values are copied with
// memcpy in the machine's byte order, which needs no alignment of the record.
void Put32(std::vector<uint8_t>& r, uint32_t offset, uint32_t v) {
  std::memcpy(r.data() + offset, &v, 4);
}

uint32_t Get32(const uint8_t* r, uint32_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, r + offset, 4);
  return v;
}

}  // namespace

std::vector<uint8_t> ModeRecord(const VideoMode& mode) {
  std::vector<uint8_t> r(kModeRecordSize, 0);
  const uint16_t size = kModeRecordSize;
  // Just two bytes are copied because the size field is 16 bits wide; bytes not set here stay 0.
  std::memcpy(r.data() + kModeSizeOffset, &size, 2);
  // Bits per pixel, width, height and frequency are set.
  Put32(r, kModeFieldsOffset, 0x00040000u | 0x00080000u | 0x00100000u | 0x00400000u);
  Put32(r, kModeBitsOffset, mode.bitsPerPixel);
  Put32(r, kModeWidthOffset, mode.width);
  Put32(r, kModeHeightOffset, mode.height);
  Put32(r, kModeFrequencyOffset, mode.frequency);
  return r;
}

VideoMode ModeFromRecord(const uint8_t* record) {
  return VideoMode{Get32(record, kModeBitsOffset), Get32(record, kModeWidthOffset),
                   Get32(record, kModeHeightOffset), Get32(record, kModeFrequencyOffset)};
}

std::string DeviceName(int index) {
  return "\\\\.\\Display" + std::to_string(index + 1);
}

bool ReadStoredVideoMode(Context& ctx, const std::string& device, VideoMode* mode) {
  uint8_t record[kModeRecordSize];
  if (ReadSetting(ctx, device.c_str(), kRegBinary, record, sizeof record) == 0) return false;
  *mode = ModeFromRecord(record);
  // A record without a width or height counts as no stored mode, yet *mode has been overwritten by
  // then; a failed read above leaves it untouched.
  return mode->width != 0 && mode->height != 0;
}

void WriteStoredVideoMode(Context& ctx, const std::string& device, const VideoMode& mode) {
  const std::vector<uint8_t> r = ModeRecord(mode);
  WriteSetting(ctx, device.c_str(), kRegBinary, r.data(), static_cast<uint32_t>(r.size()));
}

void DeleteStoredVideoMode(Context& ctx, const std::string& device) {
  WriteSetting(ctx, device.c_str(), kRegBinary, nullptr, 0);
}

std::string ModeText(const VideoMode& mode) {
  const uint32_t bits = mode.bitsPerPixel;
  // 16 bits give 65536. From 32 bits on the count is fixed at 4294967295, which fits a 32-bit long
  // and avoids an oversized shift.
  const unsigned long colours =
      bits >= 32 ? 4294967295ul : static_cast<unsigned long>(uint64_t{1} << bits);
  // Lower depths get more leading blanks, so a plain character sort of the texts puts 256 colors
  // before 32768 and so on upward.
  const char* lead = bits == 8    ? "     "
                     : bits == 15 ? "    "
                     : bits == 16 ? "   "
                     : bits == 24 ? "  "
                     : bits == 32 ? " "
                                  : "";
  char text[128];
  // n is where the refresh text is appended.
  int n = std::snprintf(text, sizeof text, "%s%lu colors at %dx%d", lead, colours,
                        static_cast<int>(mode.width), static_cast<int>(mode.height));
  if (mode.frequency != 0 && mode.frequency != 1)
    std::snprintf(text + n, sizeof text - n, " %dHz", static_cast<int>(mode.frequency));
  else
    std::snprintf(text + n, sizeof text - n, " (default refresh)");
  return text;
}

bool PickAutoMode(const std::vector<VideoMode>& modes, uint32_t bits, VideoMode* best) {
  // For 24 the depths tried are 24, 32 and 8; for 16 the second entry is 0, which ends the loop
  // after one pass.
  for (uint32_t want : {bits, bits == 24 ? 32u : 0u, bits == 24 ? 8u : 0u}) {
    if (want == 0) break;
    bool found = false;
    for (const VideoMode& m : modes) {
      // Nothing can replace 640 x 480 once it is held.
      if (found && best->width == 640 && best->height == 480) break;
      if (m.bitsPerPixel != want || m.width < 321 || m.width > 800 || m.height < 201 ||
          m.height > 600)
        continue;
      if (found && best->width == 640 && best->height == 400) continue;
      *best = m;
      found = true;
    }
    if (found) {
      // Frequency 0 makes ModeText say "(default refresh)".
      best->frequency = 0;
      return true;
    }
  }
  // Reached without any write to *best, as with an empty list.
  return false;
}

}  // namespace velmo
