// Renders that follow a song: a display whose controls follow "Volume" shows the difference
// between a loud and a quiet file, and the same song gives the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::IsolatedEnv;
using test::ReadFile;
using test::RunResult;
using test::RunVelmo;
using test::TempDir;
using test::WriteFile;

// Runs the velmo program as a user would and judges what it writes: pictures, traces and video
// files. SoundRenderTest stores a display named Follow and a setting in an isolated environment,
// and every render here names that display, so SetUp must succeed first. MusicVideoTest builds on
// it for the video files, whose streams come out of Probe as text and out of Streams as numbers.
// Songs are generated sines, so length and loudness are known exactly.
class SoundRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines whose symmetry and speed follow the volume; without "AutoGain" the level is the
    // volume itself, so a loud song makes more and faster arms than a quiet one.
    WriteFile(env.dataHome() / "velmo" / "Settings" / "Follow.VLM",
              "[Header]\r\nClearFirst=1\r\n[Line]\r\nUsed=1\r\nPlane=0\r\n"
              "Symmetry=3 1 1 12 10\r\nDelta X1=3 5 0 50 10\r\nDelta Y1=4 5 0 50 10\r\n");
    // Each RunVelmo is a run of its own, so the setting has to be stored where the later renders
    // read it.
    ASSERT_EQ(RunVelmo({"settings", "set", "AutoGain", "0"}).status, 0);
  }
  fs::path Song(const std::string& name, double amplitude) {
    const fs::path p = env.root() / name;
    WriteFile(p,
              test::WavBytes(48000, 2, test::StereoTone(48000, 1.0, 1000, amplitude, amplitude)));
    return p;
  }
  RunResult Render(const fs::path& song, const fs::path& out, const fs::path& trace) {
    // Size, frame count and seed are fixed, so two renders differ only through the song.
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
    // rfind finds the last entry, when the volume has had all frames to act. The key with quotes
    // and colon is 11 characters long, so at + 11 is where the number starts; without the key the
    // result is -1, which fails the check for 1 arm.
    const size_t at = trace.rfind("\"Symmetry\":");
    return at == std::string::npos ? -1L : std::stol(trace.substr(at + 11));
  };
  const long loudArms = lastSymmetry(ReadFile(env.root() / "loud.jsonl"));
  const long quietArms = lastSymmetry(ReadFile(env.root() / "quiet.jsonl"));
  EXPECT_GT(loudArms, quietArms);
  // At amplitude 0.02 the mean level is about 0.02 x 2 / pi = 0.013, too little to add a second
  // arm.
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

// ffprobe's view of a file: one "codec duration" line per stream (the container's DURATION
// tag where the stream has no duration of its own).
std::string Probe(const fs::path& file, const fs::path& scratch) {
  const std::string cmd =
      "ffprobe -v error -show_entries stream=codec_name,duration:stream_tags=DURATION "
      "-of compact=p=0:nk=1 '" +
      file.string() + "' > '" + scratch.string() + "' 2>&1";
  // ffprobe's own messages go to the same scratch file, so the text returned on failure says what
  // went wrong.
  if (std::system(cmd.c_str()) != 0) return "ffprobe failed: " + ReadFile(scratch);
  return ReadFile(scratch);
}

// Seconds of each stream in ffprobe's compact lines "codec|duration|tag".
std::vector<std::pair<std::string, double>> Streams(const std::string& probe) {
  std::vector<std::pair<std::string, double>> out;
  std::istringstream in(probe);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string p; std::getline(parts, p, '|');) f.push_back(p);
    // Guards f[1]: an empty line or one without a '|' describes no stream.
    if (f.size() < 2) continue;
    // "N/A" must not reach std::stod, which throws on it. The tag is used instead: 00:01:02.5
    // gives 0 x 3600 + 1 x 60 + 2.5 = 62.5; with neither duration nor tag the stream counts as 0
    // seconds.
    double seconds = f[1] != "N/A" ? std::stod(f[1]) : 0.0;
    if (f.size() > 2 && f[1] == "N/A") {  // HH:MM:SS.fraction
      const std::string& t = f[2];
      seconds = std::stod(t.substr(0, 2)) * 3600 + std::stod(t.substr(3, 2)) * 60 +
                std::stod(t.substr(6));
    }
    out.emplace_back(f[0], seconds);
  }
  return out;
}

class MusicVideoTest : public SoundRenderTest {
 protected:
  void SetUp() override {
    SoundRenderTest::SetUp();
    if (std::system("command -v ffprobe > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "ffprobe is not installed (scripts/bootstrap.sh)";
  }
  RunResult Video(const fs::path& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"render", "Follow", "--size", "160x120",
                                  "--seed", "3",      "--out",  out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunVelmo(args);
  }
};

TEST_F(MusicVideoTest, AVideoWithASongLastsTheSongAndItsStreamsAgree) {
  const fs::path song = Song("song.wav", 0.5);  // 1 s: 25 frames of 40 ms
  struct Case {
    const char* file;
    const char* video;
    const char* audio;
  } cases[] = {
      {"clip.mkv", "h264", "flac"}, {"clip.mp4", "h264", "aac"}, {"clip.webm", "vp9", "opus"}};
  for (const Case& c : cases) {
    const fs::path out = env.root() / c.file;
    RunResult r = Video(out, {"--sound", song.string(), "--progress"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("25/25"), std::string::npos) << r.err;
    const auto streams = Streams(Probe(out, env.root() / "probe.txt"));
    ASSERT_EQ(streams.size(), 2u) << Probe(out, env.root() / "probe.txt");
    EXPECT_EQ(streams[0].first, c.video);
    EXPECT_EQ(streams[1].first, c.audio);
    // The tolerance of 0.01 s is a quarter of a frame, so one frame of 40 ms too many or too few
    // fails.
    EXPECT_NEAR(streams[0].second, 1.0, 0.01) << c.file;
    EXPECT_NEAR(streams[1].second, streams[0].second, 0.01) << c.file;
  }
}

TEST_F(MusicVideoTest, FramesCutTheSongAndTheBytesRepeat) {
  const fs::path song = Song("song.wav", 0.5);
  ASSERT_EQ(Video(env.root() / "a.mkv", {"--sound", song.string(), "--frames", "10"}).status, 0);
  ASSERT_EQ(Video(env.root() / "b.mkv", {"--sound", song.string(), "--frames", "10"}).status, 0);
  const auto streams = Streams(Probe(env.root() / "a.mkv", env.root() / "probe.txt"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_NEAR(streams[0].second, 0.4, 0.01);
  // The song lasts 1 s; 10 frames of 40 ms are 0.4 s, so the sound must be cut with the picture.
  EXPECT_NEAR(streams[1].second, 0.4, 0.01);
  // Equal bytes rule out a creation time or random identifier in the container.
  EXPECT_EQ(ReadFile(env.root() / "a.mkv"), ReadFile(env.root() / "b.mkv"));
}

TEST(VideoLibrary, TheProgramAndEngineNeedNoFfmpeg) {
  // Saver processes must never map FFmpeg: only libvelmo-video.so links it.
  TempDir dir;
  const std::string cmd =
      std::string("ldd '") + VELMO_BINARY + "' > '" + (dir / "ldd.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string libs = ReadFile(dir / "ldd.txt");
  // ldd also lists what libvelmo.so itself needs, so finding the engine here makes the absence
  // checks below cover both.
  EXPECT_NE(libs.find("libvelmo.so"), std::string::npos) << libs;
  for (const char* lib : {"libavcodec", "libavformat", "libswscale", "libswresample"})
    EXPECT_EQ(libs.find(lib), std::string::npos) << lib;
}

TEST_F(MusicVideoTest, WithoutASongOnlyPicturesAndOddSizesWork) {
  const fs::path out = env.root() / "silent.mkv";
  // An odd width and height are the awkward case for video formats that store colour at half size.
  // Five frames of 40 ms last 0.2 s, and without a song there is one stream.
  RunResult r =
      RunVelmo({"render", "Follow", "--size", "81x61", "--frames", "5", "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto streams = Streams(Probe(out, env.root() / "probe.txt"));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_NEAR(streams[0].second, 0.2, 0.01);
  // A finished render leaves no partial file beside the result.
  EXPECT_FALSE(fs::exists(env.root() / "silent.mkv.part"));
}

}  // namespace
}  // namespace velmo
