// Telling a live analyser from a dead one: the lock, the marker, and what the frame loop's
// watch and a lock-unaware analyser's block look like.
#include "engine/analyser_liveness.h"

#include <gtest/gtest.h>

#include <memory>

#include "displays/context.h"
#include "platform/clock.h"
#include "support/test_env.h"

namespace velmo {
namespace {

class AnalyserLivenessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    SoundBlockView view;
    ASSERT_TRUE(OpenSoundBlock(view, &error)) << error;
    auto owned = std::make_unique<VirtualClock>(1000);
    clock = owned.get();
    ctx.UseClock(std::move(owned));
    ctx.UseSharedSoundBlock(std::move(view));
  }
  uint32_t Active() const { return ctx.Sound().soundActive; }
  test::IsolatedEnv env;
  Context ctx;
  VirtualClock* clock = nullptr;
};

TEST_F(AnalyserLivenessTest, ALockedAnalyserStaysActiveAndItsDeathClearsTheBlock) {
  AnalyserLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(&error)) << error;
  EXPECT_TRUE(AnalyserLockHeld());
  AnalyserLock second;
  EXPECT_FALSE(second.Acquire(&error));
  EXPECT_NE(error.find("another analyser"), std::string::npos) << error;
  ctx.Sound().soundActive = 1;
  SetAnalyserLockMarker(ctx.Sound(), 1);
  WatchAnalyser(ctx);
  EXPECT_EQ(Active(), 1u);
  lock.Release();
  EXPECT_FALSE(AnalyserLockHeld());
  // The watch probes at most every kAnalyserProbeMs of the clock.
  clock->Advance(kAnalyserProbeMs);
  WatchAnalyser(ctx);
  EXPECT_EQ(Active(), 0u);
  EXPECT_EQ(AnalyserLockMarker(ctx.Sound()), 0u);
}

TEST_F(AnalyserLivenessTest, AnAnalyserThatKnowsNoLockIsTrusted) {
  ctx.Sound().soundActive = 1;  // no marker
  clock->Advance(kAnalyserProbeMs);
  WatchAnalyser(ctx);
  EXPECT_EQ(Active(), 1u);
  EXPECT_FALSE(ClearStaleSoundActive(ctx.Sound()));
}

TEST_F(AnalyserLivenessTest, APrivateBlockIsNeverProbed) {
  Context other;
  other.Sound().soundActive = 1;
  SetAnalyserLockMarker(other.Sound(), 1);
  WatchAnalyser(other);
  const uint32_t active = other.Sound().soundActive;
  EXPECT_EQ(active, 1u);
}

TEST_F(AnalyserLivenessTest, TheMarkerSitsInTheReservedTail) {
  SoundBlock block{};
  SetAnalyserLockMarker(block, 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&block)[1080], 1);
  const uint32_t quit = block.screenCaptureRequest;  // the last named field is untouched
  EXPECT_EQ(quit, 0u);
}

}  // namespace
}  // namespace velmo
