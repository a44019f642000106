// The video modes setup can store for the saver: the displays' modes as SDL lists them.
// The pick for speed (8 bits) or colour (24 bits), the 156-byte mode record and the device
// names are the saver's own (displays/video_mode_record.h).
#pragma once

#include <vector>

#include "displays/video_mode_record.h"

namespace velmo::setup {

// The modes of every display (one list per display); empty when SDL finds no display, and
// so no mode can be chosen.
std::vector<std::vector<VideoMode>> ListDisplayModes();

}  // namespace velmo::setup
