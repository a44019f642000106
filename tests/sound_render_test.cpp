// Renders that follow a song: a display whose controls follow "Volume" shows the difference
// between a loud and a quiet file, and the same song gives the same bytes on every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::IsolatedEnv;
using test::ReadFile;
using test::RunResult;
using test::RunVelmo;
using test::WriteFile;

class SoundRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines whose symmetry and speed follow the volume; without "AutoGain" the level is the
    // volume itself, so a loud song makes more and faster arms than a quiet one.
    WriteFile(env.dataHome() / "velmo" / "Settings" / "Follow.VLM",
              "[Header]\r\nClearFirst=1\r\n[Line]\r\nUsed=1\r\nPlane=0\r\n"
              "Symmetry=3 1 1 12 10\r\nDelta X1=3 5 0 50 10\r\nDelta Y1=4 5 0 50 10\r\n");
    ASSERT_EQ(RunVelmo({"settings", "set", "AutoGain", "0"}).status, 0);
  }
  fs::path Song(const std::string& name, double amplitude) {
    const fs::path p = env.root() / name;
    WriteFile(p,
              test::WavBytes(48000, 2, test::StereoTone(48000, 1.0, 1000, amplitude, amplitude)));
    return p;
  }
  RunResult Render(const fs::path& song, const fs::path& out, const fs::path& trace) {
    return RunVelmo({"render", "Follow", "--size", "160x120", "--frames", "12", "--seed", "7",
                     "--sound", song.string(), "--out", out.string(), "--trace", trace.string()});
  }
  IsolatedEnv env;
};

TEST_F(SoundRenderTest, LoudAndQuietFilesRenderDifferently) {
  const fs::path loud = Song("loud.wav", 0.9), quiet = Song("quiet.wav", 0.02);
  RunResult a = Render(loud, env.root() / "loud.png", env.root() / "loud.jsonl");
  ASSERT_EQ(a.status, 0) << a.err;
  RunResult b = Render(quiet, env.root() / "quiet.png", env.root() / "quiet.jsonl");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_NE(ReadFile(env.root() / "loud.png"), ReadFile(env.root() / "quiet.png"));
  // The trace shows why: the loud song gives the lines more arms.
  auto lastSymmetry = [](const std::string& trace) {
    const size_t at = trace.rfind("\"Symmetry\":");
    return at == std::string::npos ? -1L : std::stol(trace.substr(at + 11));
  };
  const long loudArms = lastSymmetry(ReadFile(env.root() / "loud.jsonl"));
  const long quietArms = lastSymmetry(ReadFile(env.root() / "quiet.jsonl"));
  EXPECT_GT(loudArms, quietArms);
  EXPECT_EQ(quietArms, 1);
}

TEST_F(SoundRenderTest, TheSameSongGivesTheSameBytesOnEveryRun) {
  const fs::path song = Song("song.wav", 0.5);
  ASSERT_EQ(Render(song, env.root() / "a.png", env.root() / "a.jsonl").status, 0);
  ASSERT_EQ(Render(song, env.root() / "b.png", env.root() / "b.jsonl").status, 0);
  EXPECT_EQ(ReadFile(env.root() / "a.png"), ReadFile(env.root() / "b.png"));
  EXPECT_EQ(ReadFile(env.root() / "a.jsonl"), ReadFile(env.root() / "b.jsonl"));
}

TEST_F(SoundRenderTest, AnUnreadableSongIsNamed) {
  WriteFile(env.root() / "not-audio.wav", "hello");
  RunResult r = RunVelmo({"render", "Follow", "--sound", (env.root() / "not-audio.wav").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not-audio.wav"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velmo
