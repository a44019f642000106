// Display switching: how a loaded display becomes the running one, the two adjustments every
// starting display gets, and the sequencer display turned into a Random module.
#pragma once

#include "platform/export.h"

#include <cstdint>

namespace velmo {

struct Context;

// Stops the running modules, reads the run-time settings again and loads `name` (when not
// null; a missing file keeps the old records, which are started again), fits the planes,
// turns a sequencer display into a Random module in sequence mode, applies "DurationMod"
// and starts every record whose operations are all present.
void SwitchDisplay(Context& ctx, const char* name);

// Adds a Warp module to line-art displays (Bezier, Cyclic, Audio, Squiggle, Whip, Line) that
// have none; on an output of 8 bits per pixel or fewer keeps a single plane (the lowest in
// use, else 0) and removes every module of the other planes.
void FitPlanesToVideoMode(Context& ctx);

// Bits per pixel of the output the display runs on; 32 while no output is known.
int32_t OutputBitsPerPixel(const Context& ctx);

// Gives the animation thread the display store through the engine's services: its start-up
// step reads the settings and loads the active display (GetRegistrySettings), it starts
// displays with SwitchDisplay and saves display captures with CaptureDisplay.
VELMO_EXPORT void InstallDisplayServices(Context& ctx);

}  // namespace velmo
