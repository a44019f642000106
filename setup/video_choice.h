// The video mode setup stores for the saver: the displays' modes as SDL lists them, the
// pick for speed (8 bits) or colour (24 bits), and the 156-byte mode record the saver reads
// from "\\.\DisplayN" of the program's key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::setup {

struct DisplayModeInfo {
  uint32_t bitsPerPixel = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The modes of every display (one list per display); empty when SDL finds no display, and
// so no mode can be chosen.
std::vector<std::vector<DisplayModeInfo>> ListDisplayModes();

// The mode the speed and colour choices take: a mode of the wanted depth (24 also takes 32,
// then 8) between 321 x 201 and 800 x 600, preferring 640 x 480, then 640 x 400, else the
// last that fits. False when none fits.
bool PickMode(const std::vector<DisplayModeInfo>& modes, uint32_t bits, DisplayModeInfo* best);

// The mode record of a mode (size 156, fields bits, width, height and frequency, frequency 0).
std::vector<uint8_t> ModeRecordOf(const DisplayModeInfo& mode);

// "\\.\Display1" for display 0.
std::string DeviceNameOf(int display);

}  // namespace velmo::setup
