// The media of the shipped presets: palettes, grey pictures, alpha masks and warp grids, each
// computed from a few numbers so that the same run always writes the same bytes. Every writer
// takes a full file path and returns false when the file cannot be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace presets {

// A colour stop of a palette ramp: position 0..1 along the 236 entries.
struct Stop {
  double at;
  int r, g, b;
};

// A palette file (signature 0x42004200, byte count 944, 236 entries red, green, blue, flags 1)
// whose entries run through the stops in order, linearly between neighbours.
bool WritePalette(const std::string& path, const std::vector<Stop>& stops);

// A grey picture: w x h levels 0..255, row 0 at the top.
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> level;
  uint8_t& At(int x, int y) { return level[static_cast<size_t>(y) * w + x]; }
};

// The pictures and masks, by kind: "marble", "rings", "plasma", "weave" (pictures);
// "vignette", "stripes", "diamond" (masks). An unknown kind gives an empty picture.
Grey MakeGrey(const std::string& kind, int w, int h);

// An 8-bit BMP file with a 256-entry grey colour table, rows stored bottom-up.
bool WriteGreyBmp(const std::string& path, const Grey& picture);

// A warp file of cells x cells control points displaced by `kind` ("twist", "pinch",
// "waves", "drift"); border points stay on the edges. False for an unknown kind.
bool WriteWarp(const std::string& path, const std::string& kind, int cells);

}  // namespace presets
