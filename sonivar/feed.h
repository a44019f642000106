// sonivar's main loop: samples from an input, the shared analysis, the block written every
// 20 ms of audio, the saver's requests served, and the block left inactive at the end.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "engine/sound_block.h"
#include "sonivar/audio_input.h"

namespace velmo::sonivar {

// Set by SIGINT, SIGTERM and SIGHUP.
extern volatile std::sig_atomic_t stopRequested;
// The block the signal handler clears soundActive in (set while the feed runs).
extern SoundBlock* volatile signalBlock;

struct FeedOptions {
  // Makes the input again after it failed (the sound server went away); null: the feed ends.
  std::function<std::unique_ptr<AudioInput>(std::string* error)> reopen;
  bool playerControl = true;  // MPRIS track texts and player keys
};

// Runs until the input ends, a stop signal, or quitRequest. Returns the exit status.
int RunFeed(SoundBlock& block, std::unique_ptr<AudioInput> input, const FeedOptions& options);

}  // namespace velmo::sonivar
