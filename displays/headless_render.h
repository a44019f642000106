// A whole headless render: the frame loop on a virtual clock into a memory output, with the
// trace, the frame writers, the progress bar and the optional sound file. The render command
// parses its command line into RenderOptions and calls RunHeadlessRender; tests and
// benchmarks call it directly with their own module lists.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace velmo {

struct Context;

struct RenderOptions {
  std::string display;  // name or path; empty: the active display
  int32_t width = 800;  // output size in pixels
  int32_t height = 600;
  int32_t detail = 0;  // 20..500; 0: a stored non-zero value, else 500
  uint32_t frames = 1;
  uint32_t frameMs = 40;  // virtual milliseconds per frame
  int64_t seed = -1;      // negative: the tick count, as the loop seeds
  int32_t depth = 24;     // 8: a 256-colour output; 24: true colour
  std::string sound;      // audio file feeding a private sound block; empty: the shared block
  std::string out;        // .png, .gif, .y4m or a folder; empty: no picture
  std::string trace;      // JSON Lines file; empty: none
  bool progress = false;  // progress bar on standard error
  int32_t threads = 0;    // threads drawing each frame, 1..64; 0: the machine's cores
  int32_t pngLevel = -1;  // PNG compression level 0..9; negative: the writers' fast default
  // When given and non-zero at the end of a frame, the render stops there and writes no
  // picture: partial outputs are removed and the targets keep what they held.
  const std::atomic<int>* stop = nullptr;

  // --frames was given; without it a video with a song lasts the song.
  bool framesGiven = false;
};

// What a render did, for callers that look closer.
struct RenderResult {
  uint32_t frames = 0;            // frames rendered
  uint32_t finalTick = 0;         // virtual clock at the end
  bool usedVirtualClock = false;  // the loop's tick source was virtual throughout
  uint64_t realSleepMs = 0;       // real time the loop slept (always 0 on a virtual clock)
};

// Runs the render. `prepare`, when given, runs after the display was loaded (before the
// modules start): tests fill the lists there. Returns 0, or a non-zero status with the reason
// in *error (1: a file or the display could not be used, or the render was stopped; 2: bad
// options).
VELMO_EXPORT int RunHeadlessRender(const RenderOptions& options,
                                   const std::function<void(Context&)>& prepare, std::string* error,
                                   RenderResult* result = nullptr);

}  // namespace velmo
