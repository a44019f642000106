// Controls as data: a module type lists its controls as a constexpr table of ControlSpec rows
// and defines them with one DefineControls call. The controls most types share (the draw
// window, "Strength", "Duration", "Tile Type", the tiling rows, "Sweep" and the alpha-mask
// rows) are written once here.
#pragma once

#include <cstdint>
#include <span>

#include "engine/controls.h"
#include "engine/module_record.h"

namespace velmo {

struct ControlSpec {
  int slot;
  int32_t id;  // the editor's control id, -1 for none
  const char* name;
  int32_t min, max;  // the range the value may take
  int32_t lo, hi;    // the range an animated value moves in
  int32_t value;     // the start value
  int32_t source;    // the start source (kSourceSet, ...)
  int32_t rate;
  int32_t animatable;
  const char* help = "";
};

// Defines every control of `specs`; returns 1.
inline int32_t DefineControls(ModuleRecord* record, std::span<const ControlSpec> specs) {
  for (const ControlSpec& c : specs)
    DefineControl(record, c.slot, c.id, c.name, c.min, c.max, c.lo, c.hi, c.value, c.source, c.rate,
                  c.animatable);
  return 1;
}

// The draw window: the module draws from "Draw Start" to "Draw Stop" percent of its
// "Duration".
inline constexpr ControlSpec kDrawStartControl{kSlotDrawStart,
                                               -1,
                                               "Draw Start",
                                               0,
                                               100,
                                               0,
                                               100,
                                               0,
                                               0,
                                               10,
                                               0,
                                               "Percent of the duration at which drawing starts"};
inline constexpr ControlSpec kDrawStopControl{
    kSlotDrawStop, -1,  "Draw Stop", 0,  100, 0,
    100,           100, 0,           10, 0,   "Percent of the duration at which drawing stops"};

// "Strength", -10..10: how many times per frame the module draws (negative: every so many
// frames).
constexpr ControlSpec StrengthControl(int32_t id) {
  return {kSlotStrength,
          id,
          "Strength",
          -10,
          10,
          -10,
          10,
          1,
          0,
          10,
          0,
          "Draws per frame; negative values draw once every so many frames"};
}

// "Duration", 1..1000 seconds: how long the module runs before it restarts.
constexpr ControlSpec DurationControl(int32_t id, int32_t seconds) {
  return {kSlotDuration, id,      "Duration", 1,  1000, 1,
          1000,          seconds, 0,          10, 0,    "Seconds before the module starts afresh"};
}

// "Tile Type", 0..last: which tiles of the tiling are drawn and which mirrored.
constexpr ControlSpec TileTypeControl(int slot, int32_t id, int32_t last = 5) {
  return {slot, id, "Tile Type", 0,  last, 0,
          last, 0,  0,           10, 0,    "Which tiles are drawn and which are mirrored"};
}

// "X Tiling" and "Y Tiling", 1..20: line art drawn in that many tiles across and down.
constexpr ControlSpec XTilingControl(int slot, int32_t id) {
  return {slot, id, "X Tiling", 1, 20, 1, 20, 1, kSourceSet, 10, 1};
}
constexpr ControlSpec YTilingControl(int slot, int32_t id) {
  return {slot, id, "Y Tiling", 1, 20, 1, 20, 1, kSourceSet, 10, 1};
}

// "Sweep", 1..360 degrees: the arc the symmetry copies spread over.
constexpr ControlSpec SweepControl(int slot) {
  return {slot, -1, "Sweep", 1, 360, 1, 360, 360, kSourceSet, 10, 1};
}

// "X Tiles" and "Y Tiles", 1..12: a raster module's tiles across and down.
constexpr ControlSpec XTilesControl(int slot, int32_t id, int32_t value) {
  return {slot, id, "X Tiles", 1, 12, 1, 12, value, kSourceSet, 10, 1};
}
constexpr ControlSpec YTilesControl(int slot, int32_t id, int32_t value) {
  return {slot, id, "Y Tiles", 1, 12, 1, 12, value, kSourceSet, 10, 1};
}

// The alpha-mask rows of the painting raster modules: "Invert" the mask, its tiles across
// and down ("X Alpha", "Y Alpha") and their "Alpha Type" (the tile arrangement).
constexpr ControlSpec InvertControl(int slot) {
  return {slot, -1, "Invert", 0, 1, 0, 1, 0, kSourceSet, 10, 1};
}
constexpr ControlSpec XAlphaControl(int slot) {
  return {slot, -1, "X Alpha", 1, 12, 1, 12, 1, kSourceSet, 10, 0};
}
constexpr ControlSpec YAlphaControl(int slot) {
  return {slot, -1, "Y Alpha", 1, 12, 1, 12, 1, kSourceSet, 10, 0};
}
constexpr ControlSpec AlphaTypeControl(int slot) {
  return {slot, -1, "Alpha Type", 0, 5, 0, 5, 0, kSourceSet, 10, 0};
}

}  // namespace velmo
