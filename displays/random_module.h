// The Random module: a player of saved displays. Every "Duration" seconds it stops the
// running modules, loads another display (any saved one, the sound-synchronised ones, or the
// items of the sequence), starts it and lets the frame loop cross-fade to it.
#pragma once

#include <cstdint>
#include <vector>

#include "displays/display_paths.h"
#include "engine/module_record.h"

namespace velmo {

struct Context;

// One display that may be played.
struct Candidate {
  char displayName[kPathSize];
  int32_t seconds;  // 16 for saved displays, the item's seconds in sequence mode
  int32_t tried;
  int32_t sound;
  int32_t valid;
};

// Modes of the "All/Sound Only" control.
enum RandomMode : int32_t {
  kPlayAll = 1,
  kPlaySoundOnly = 2,
  kPlaySequence = 3,
};

// Control slots of the Random module.
constexpr int kSlotRandomMode = 0;
constexpr int kSlotMorphRate = 4;
constexpr int kSlotRandomOrder = 5;

// Attempts of one pick before it gives up.
constexpr int kPickAttempts = 50;

// The one player state of the program, shared by every Random module.
struct RandomPlayer {
  std::vector<Candidate> candidates;  // built by Allocate, released by Free
  uint32_t current = 0;               // next index in ordered play
  int32_t mode = kPlaySoundOnly;
  int32_t inOrder = 0;
  uint32_t period = 0;      // ms until the next switch
  uint32_t nextSwitch = 0;  // tick of the next switch
  // "ShowInfo", "ShowName" and "Priority" as they were at the first switch of the run.
  int32_t remembered = 0;
  int32_t showInfo = 0;
  int32_t showName = 0;
  int32_t priority = 0;
  uint32_t Count() const { return static_cast<uint32_t>(candidates.size()); }
};

// Builds the candidate list for `mode` (the Allocate step), replacing the old one.
void BuildCandidates(Context& ctx, int32_t mode);
// Loads the next display for `mode` into the lists (up to 50 attempts).
void PickNextDisplay(Context& ctx, int32_t mode);
// Mode 2, in order: makes the first candidate from `current` on (wrapping) whose name holds
// "[S]" (any case) current; unchanged when none has the marker.
void SkipToMarkedDisplay(Context& ctx);
// The switch (the module's Initialize): stops the other modules, keeps the picture for the
// cross-fade, loads and starts the next display.
int32_t SwitchToNextDisplay(ModuleRecord* record);

}  // namespace velmo
