// The palette model: 236-colour plane palettes, the five palettes every plane owns, the
// screen palette the frame loop shows single planes with, the random smooth palette
// generator, brightness scaling and logical palettes. Palette files live in raster/palette.h.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo {

struct Engine;

constexpr int kPaletteEntries = 236;
constexpr int kPlaneCount = 3;
// Bytes 00 42 00 42 at the start of a signed palette file.
constexpr uint32_t kPaletteFileSignature = 0x42004200u;
// Size of the entries of a signed file, and of a raw file of 256 6-bit triples.
constexpr uint32_t kPaletteFileEntryBytes = 944;
constexpr size_t kRawPaletteFileSize = 768;

// One colour, 4 bytes in file order. flags 1 marks a colour made by this model (reserved
// for palette animation on 8-bit outputs); colours from an image colour table carry 0.
struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
static_assert(sizeof(PaletteEntry) == 4);

// 236 entries indexed by pixel value 0..235 (944 bytes).
struct PlanePalette {
  PaletteEntry entry[kPaletteEntries];
  PaletteEntry& operator[](int i) { return entry[i]; }
  const PaletteEntry& operator[](int i) const { return entry[i]; }
  friend bool operator==(const PlanePalette&, const PlanePalette&) = default;
};
static_assert(sizeof(PlanePalette) == kPaletteFileEntryBytes);

// The palettes of one plane. display: what the plane is shown with this frame (edited by
// the designer, saved as the display's custom colours); custom: the display file's colours;
// work, from, to: the Plane module's morph state.
struct PlanePalettes {
  PlanePalette display;
  PlanePalette custom;
  PlanePalette work;
  PlanePalette from;
  PlanePalette to;
};

// A free-standing palette of any length (the logical palette objects of the model). An
// empty one stands for "none" (no memory).
using LogicalPalette = std::vector<PaletteEntry>;

// All palette state of the program: one member of the engine, zero at start.
struct PaletteState {
  PlanePalettes planes[kPlaneCount]{};
  // The window's 236-colour palette: pixel value v of a single-plane frame shows entry v.
  PlanePalette screenPalette{};
  // The same colours as 32-bit pixels (0xFFRRGGBB, memory bytes B, G, R, 0xFF) for the
  // presentation of an 8-bit plane on a true-colour output. Entries 236..255 are black.
  uint32_t screenLookup[256]{};
  // Set when a display palette changed; the frame loop realises the screen palette once
  // and clears it.
  std::atomic<int32_t> paletteChanged{0};
};

// A new palette of `count` (1..65535) colours gliding from a random start colour by the
// steps (eighths of a level per entry) and closing into a ring over its last 20 entries.
// Reseeds ctx.random with the tick count first. Empty when count is out of range.
LogicalPalette RandomPalette(Engine& ctx, int32_t count, int32_t stepRed, int32_t stepGreen,
                             int32_t stepBlue);
// RandomPalette(236, 8 + rand() mod 26 ...) with the three steps drawn blue, green, red,
// copied into `out`. False (out unchanged) when no palette could be made.
bool RandomPlanePalette(Engine& ctx, PlanePalette& out);
// Program start: every plane's display palette from RandomPlanePalette.
VELMO_EXPORT void InitializePalettes(Engine& ctx);
// Surface open: the screen palette from RandomPlanePalette, realised into screenLookup.
void MakeScreenPalette(Engine& ctx);

// c := min(255, c * percent / 100) for red, green and blue of all 236 entries (percent < 0
// is taken as 0).
void ScaleBrightness(PlanePalette& palette, int32_t percent);
// 236 entries with the colours of `palette` and flags 1.
LogicalPalette MakeAnimatedPalette(const PlanePalette& palette);
// `count` entries from an image colour table of (blue, green, red, reserved) quads; flags 0.
LogicalPalette PaletteFromColorTable(const uint8_t* colorTable, int32_t count);
// Sets entries 0..235 of `object` (as many as it has) from `palette` (palette animation).
void AnimatePalette(LogicalPalette& object, const PlanePalette& palette);

// 0xFFRRGGBB pixels of the 236 colours, entries 236..255 black.
void BuildPresentationLookup(const PlanePalette& palette, uint32_t lookup[256]);
// Copies the first plane in use's display palette into the screen palette and its lookup;
// nothing when no plane is in use. The frame loop calls it when paletteChanged is set.
void RealizeScreenPalette(Engine& ctx);

}  // namespace velmo
