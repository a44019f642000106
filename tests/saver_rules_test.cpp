// The saver's small rules: the "Detail" keys and the mouse tolerance after a mode change.
#include "shell/saver_rules.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(SaverRules, DetailKeysStayWithin20And320) {
  struct Case {
    int32_t detail, step, result;
  };
  const Case cases[] = {{24, -8, 20},  {20, -8, 20},  {316, 8, 320},  {320, 8, 320},
                        {100, 8, 108}, {100, -8, 92}, {500, -8, 320}, {0, 8, 20}};
  for (const Case& c : cases) EXPECT_EQ(StepDetail(c.detail, c.step), c.result) << c.detail;
}

// Moves every `gapMs` from `startMs` after the window was made; the number of the move that
// ends the saver (1-based), or 0 when none of `count` does.
int EndingMove(uint32_t startMs, uint32_t gapMs, int count) {
  MouseTolerance t;
  t.creationTick = 100000;
  t.lastMoveTick = t.creationTick - kMoveWindowMs;
  for (int i = 0; i < count; ++i)
    if (t.Move(t.creationTick + startMs + gapMs * i)) return i + 1;
  return 0;
}

TEST(SaverRules, MouseToleranceAfterAModeChange) {
  // In the first 8 seconds: the move after 33 counted moves within 2 s ends it.
  EXPECT_EQ(EndingMove(100, 10, 40), 35);
  // One small movement never does.
  EXPECT_EQ(EndingMove(100, 10, 1), 0);
  // Later: the move after 5 counted moves.
  EXPECT_EQ(EndingMove(9000, 10, 40), 7);
  // Moves further apart than 2 s start the count again.
  EXPECT_EQ(EndingMove(9000, 2100, 20), 0);
}

}  // namespace
}  // namespace velmo
