// The shared block: creation, sharing between processes, refusal of foreign layouts, and
// the opener bookkeeping; plus `velmo sound status`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "engine/sound_block.h"
#include "support/test_env.h"
#include "support/time_limit.h"

namespace velmo {
namespace {

// Exercises the shared block at three distances: inside one process, across a fork, and through
// the velmo command run on a block the test holds open. Tests that open a block first build an
// IsolatedEnv, which gives the block a name of its own, so that they do not meet a block in real
// use. The layout version, 14, decides whether an opener may join an existing block.
TEST(SoundBlockTest, UsesTheOverriddenName) {
  test::IsolatedEnv env;
  EXPECT_EQ(SoundBlockName(), env.soundBlockName());
}

TEST(SoundBlockTest, NewBlockIsZeroedAndStamped) {
  test::IsolatedEnv env;
  SoundBlockView view;
  std::string error;
  ASSERT_TRUE(OpenSoundBlock(view, &error)) << error;
  SoundBlock& b = *view.get();
  // The unary plus passes a copy of the field's value, since EXPECT_EQ would otherwise bind a
  // reference into the block.
  EXPECT_EQ(+b.blockSize, 5206u);
  EXPECT_EQ(+b.blockVersion, 14u);
  EXPECT_EQ(+b.saverVersion[0], 2000);
  EXPECT_EQ(+b.saverVersion[1], 79);
  EXPECT_EQ(+b.saverCount, 0);
  EXPECT_EQ(+b.displayName[0], '\0');
}

TEST(SoundBlockTest, TwoProcessesShareOneBlockWithoutClearingIt) {
  test::IsolatedEnv env;
  SoundBlockView first;
  ASSERT_TRUE(OpenSoundBlock(first, nullptr));
  CountSaverStart(*first.get());
  std::strcpy(first.get()->displayName, "Kept");
  pid_t pid = fork();
  if (pid == 0) {
    SoundBlockView second;
    // The child leaves through _exit so that it neither runs the remaining tests nor destroys its
    // copy of env; codes 3 and 4 tell which step failed.
    if (!OpenSoundBlock(second, nullptr)) _exit(3);
    if (std::strcmp(second.get()->displayName, "Kept") != 0) _exit(4);
    CountSaverStart(*second.get());
    _exit(0);
  }
  ASSERT_EQ(test::WaitForChild(pid), 0) << "the second opener failed or did not end in time";
  EXPECT_EQ(+first.get()->saverCount, 2);
  EXPECT_EQ(+first.get()->userCount, 2);
  CountSaverEnd(*first.get(), false);
  EXPECT_EQ(+first.get()->saverCount, 1);
}

TEST(SoundBlockTest, IncompatibleBlockIsRefusedAndLeftUntouched) {
  test::IsolatedEnv env;
  // One below and one above the accepted 14: older and newer layouts are both refused.
  for (uint32_t bad : {13u, 15u}) {
    SoundBlockView view;
    ASSERT_TRUE(OpenSoundBlock(view, nullptr));
    view.get()->blockVersion = bad;
    // An opener that stamped the block anyway would put 2000 back here, and the byte comparison
    // would show it.
    view.get()->saverVersion[0] = 1;
    SoundBlock before;
    std::memcpy(&before, view.get(), sizeof before);

    SoundBlockView again;
    std::string error;
    EXPECT_FALSE(OpenSoundBlock(again, &error));
    EXPECT_NE(error.find("version " + std::to_string(bad)), std::string::npos) << error;
    EXPECT_FALSE(again);
    EXPECT_EQ(std::memcmp(&before, view.get(), sizeof before), 0);
    // Restores the accepted version so that the next pass can open the block.
    view.get()->blockVersion = 14;
  }
}

TEST(SoundBlockTest, AnalyserStepStaysWithinOneToTwenty) {
  SoundBlock b;
  InitPrivateSoundBlock(b);
  b.analyserStep = 1;
  for (int i = 0; i < 5; ++i) StepAnalyser(b, -1);
  EXPECT_EQ(+b.analyserStep, 1u);
  for (int i = 0; i < 30; ++i) StepAnalyser(b, +1);
  EXPECT_EQ(+b.analyserStep, 20u);
}

TEST(SoundStatusCommandTest, PrintsEveryFieldByName) {
  test::IsolatedEnv env;
  SoundBlockView view;
  ASSERT_TRUE(OpenSoundBlock(view, nullptr));
  // 0.25 is exact in binary, so it prints without rounding digits.
  view.get()->leftVolume = 0.25f;
  view.get()->bandsA[15] = 7;
  std::strcpy(view.get()->displayName, "[D] Line");
  std::strcpy(view.get()->trackText1, "Artist");
  test::RunResult r = test::RunVelmo({"sound", "status"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"blockSize = 5206\n", "blockVersion = 14\n", "leftVolume = 0.25\n",
        "displayName = [D] Line\n", "trackText1 = Artist\n", "saverVersion = 2000.79\n",
        "bandsA = 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7\n", "screenCaptureRequest = 0\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(SoundStatusCommandTest, ReportsMissingBlock) {
  test::IsolatedEnv env;
  test::RunResult r = test::RunVelmo({"sound", "status"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no sound block"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmo
