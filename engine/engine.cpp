// The program context's own bookkeeping: clock and sound block ownership.
#include "engine/engine.h"

#include <utility>

namespace velmo {

Engine::Engine() : privateSound_(std::make_unique<SoundBlock>()) {
  UseClock(std::make_unique<RealClock>());
  InitPrivateSoundBlock(*privateSound_);
  sound = privateSound_.get();
}

// A thread still animating must end before the state it uses goes away.
Engine::~Engine() {
  StopAnimationThread(*this);
  // The context owns the records of its lists; their private states are released by their
  // Free operations while a display runs.
  FreeAllModules(lists);
}

void Engine::UseClock(std::unique_ptr<TickSource> clock) {
  ownedTicks_ = std::move(clock);
  ticks = ownedTicks_.get();
}

void Engine::UseSharedSoundBlock(SoundBlockView view) {
  sharedSound = std::move(view);
  sound = sharedSound ? sharedSound.get() : privateSound_.get();
}

void Engine::UsePrivateSoundBlock() {
  sharedSound.Close();
  sound = privateSound_.get();
}

}  // namespace velmo
