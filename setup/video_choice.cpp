// Display modes through SDL's video subsystem, started only for the listing.
#include "setup/video_choice.h"

#include <SDL.h>

#include <cstring>

namespace velmo::setup {

namespace {

constexpr uint32_t kRecordSize = 156;
constexpr uint32_t kSizeOffset = 36;    // 16-bit record size
constexpr uint32_t kFieldsOffset = 40;  // mask of the fields set
constexpr uint32_t kBitsOffset = 104;
constexpr uint32_t kWidthOffset = 108;
constexpr uint32_t kHeightOffset = 112;
constexpr uint32_t kFrequencyOffset = 120;

void Put32(std::vector<uint8_t>& r, uint32_t offset, uint32_t v) {
  std::memcpy(r.data() + offset, &v, 4);
}

uint32_t SdlBits(Uint32 format) {
  const uint32_t bits = SDL_BITSPERPIXEL(format);
  return bits == 24 && SDL_BYTESPERPIXEL(format) == 4 ? 32 : bits;
}

}  // namespace

std::vector<std::vector<DisplayModeInfo>> ListDisplayModes() {
  std::vector<std::vector<DisplayModeInfo>> displays;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return displays;
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    std::vector<DisplayModeInfo> modes;
    for (int i = 0; i < SDL_GetNumDisplayModes(d); ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(d, i, &m) == 0)
        modes.push_back(
            {SdlBits(m.format), static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h)});
    }
    displays.push_back(std::move(modes));
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return displays;
}

bool PickMode(const std::vector<DisplayModeInfo>& modes, uint32_t bits, DisplayModeInfo* best) {
  for (uint32_t want : {bits, bits == 24 ? 32u : 0u, bits == 24 ? 8u : 0u}) {
    if (want == 0) break;
    bool found = false;
    for (const DisplayModeInfo& m : modes) {
      if (found && best->width == 640 && best->height == 480) break;
      if (m.bitsPerPixel != want || m.width < 321 || m.width > 800 || m.height < 201 ||
          m.height > 600)
        continue;
      if (found && best->width == 640 && best->height == 400) continue;
      *best = m;
      found = true;
    }
    if (found) return true;
  }
  return false;
}

std::vector<uint8_t> ModeRecordOf(const DisplayModeInfo& mode) {
  std::vector<uint8_t> r(kRecordSize, 0);
  const uint16_t size = kRecordSize;
  std::memcpy(r.data() + kSizeOffset, &size, 2);
  Put32(r, kFieldsOffset, 0x00040000u | 0x00080000u | 0x00100000u | 0x00400000u);
  Put32(r, kBitsOffset, mode.bitsPerPixel);
  Put32(r, kWidthOffset, mode.width);
  Put32(r, kHeightOffset, mode.height);
  Put32(r, kFrequencyOffset, 0);
  return r;
}

std::string DeviceNameOf(int display) {
  return "\\\\.\\Display" + std::to_string(display + 1);
}

}  // namespace velmo::setup
