// The shared sound analysis on generated audio: which band a tone lands in, channel
// separation, silence, the scales a reader divides by, smoothing, and reading audio files.
#include "engine/sound_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio_file.h"
#include "support/child_process.h"

namespace velmo {
namespace {

// Feeds generated tones through a fresh analyser and checks the levels that come back.
// test::StereoTone yields interleaved samples, Split turns them into one vector per channel, and
// Analyse passes both to the analyser and returns its levels by value. No analyser outlives a
// call, so the results do not depend on the order of the tests. Smoothing is checked on
// hand-filled levels instead, and the file and raw PCM tests start from bytes.
struct Channels {
  std::vector<float> left, right;
};

Channels Split(const std::vector<float>& interleaved) {
  Channels c;
  // The test on i + 1 drops an unpaired last sample, so both vectors have equal lengths: five
  // samples give two frames.
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    c.left.push_back(interleaved[i]);
    c.right.push_back(interleaved[i + 1]);
  }
  return c;
}

SoundLevels Analyse(uint32_t rate, const Channels& c) {
  SoundAnalyser analyser(rate);
  SoundLevels levels;
  analyser.Analyse(c.left.data(), c.right.data(), c.left.size(), &levels);
  return levels;
}

int Loudest(const float* bands) {
  int best = 0;
  // The strict comparison below keeps the lowest index on a tie; bands that are all zero give 0.
  for (int b = 1; b < kBandCount; ++b)
    if (bands[b] > bands[best]) best = b;
  return best;
}

TEST(SoundAnalysis, EachNamedFrequencyLandsInItsBand) {
  for (uint32_t rate : {44100u, 48000u}) {
    for (int band = 0; band < kBandCount; ++band) {
      const double hz = BandFrequency(band);
      const SoundLevels l = Analyse(rate, Split(test::StereoTone(rate, 0.1, hz, 0.5, 0.5)));
      EXPECT_EQ(Loudest(l.bandsA), band) << hz << " Hz at " << rate;
      EXPECT_EQ(Loudest(l.bandsB), band) << hz << " Hz at " << rate;
    }
  }
}

TEST(SoundAnalysis, OneKilohertzDominatesTheOneKilohertzBand) {
  const SoundLevels l = Analyse(48000, Split(test::StereoTone(48000, 0.1, 1000, 1.0, 1.0)));
  ASSERT_EQ(Loudest(l.bandsA), 4);  // "1KHz"
  // A full-scale sine reads near the full scale; its neighbours far below.
  EXPECT_GT(l.bandsA[4], 0.8f * kAnalysisFullScale);
  EXPECT_LT(l.bandsA[4], 1.01f * kAnalysisFullScale);
  EXPECT_LT(l.bandsA[3], 0.05f * l.bandsA[4]);
  EXPECT_LT(l.bandsA[5], 0.05f * l.bandsA[4]);
}

TEST(SoundAnalysis, LeftOnlyMovesOnlyTheLeftValues) {
  const SoundLevels l = Analyse(48000, Split(test::StereoTone(48000, 0.1, 1000, 0.8, 0.0)));
  EXPECT_GT(l.leftVolume, 0.0f);
  // Exact zero can be demanded because every right sample is 0.0 times the sine.
  EXPECT_EQ(l.rightVolume, 0.0f);
  for (int b = 0; b < kBandCount; ++b) EXPECT_EQ(l.bandsB[b], 0.0f) << b;
  EXPECT_GT(l.bandsA[4], 0.5f * kAnalysisFullScale);
}

TEST(SoundAnalysis, SilenceReadsZero) {
  Channels c;
  c.left.assign(4800, 0.0f);
  c.right.assign(4800, 0.0f);
  const SoundLevels l = Analyse(48000, c);
  EXPECT_EQ(l.leftVolume, 0.0f);
  EXPECT_EQ(l.rightVolume, 0.0f);
  EXPECT_EQ(l.sampleCount, kAnalysisWindow);
  for (int b = 0; b < kBandCount; ++b) EXPECT_EQ(l.bandsA[b] + l.bandsB[b], 0.0f);
}

TEST(SoundAnalysis, BlockScalesGiveLevelsInZeroToOne) {
  const SoundLevels l = Analyse(48000, Split(test::StereoTone(48000, 0.1, 1000, 1.0, 0.5)));
  SoundBlock block{};
  WriteLevels(block, l);
  // EXPECT_EQ takes its arguments by reference; the copy hands it an ordinary integer instead of
  // the block's field.
  const uint32_t active = block.soundActive;
  EXPECT_EQ(active, 1u);
  // Mean |sin| is 2 / pi.
  EXPECT_NEAR(block.leftVolume / block.volumeScale, 2.0 / M_PI, 0.01);
  EXPECT_NEAR(block.rightVolume / block.volumeScale, 1.0 / M_PI, 0.01);
  // leftVolume is a sum over the window: dividing by the sample count and then the full scale must
  // give the same 0.637 as dividing by volumeScale.
  EXPECT_NEAR(block.leftVolume / block.sampleCount / kAnalysisFullScale, 2.0 / M_PI, 0.01);
  EXPECT_LE(block.bandsA[4] / block.bandScale, 1.01f);
  ClearLevels(block);
  const uint32_t cleared = block.soundActive;
  EXPECT_EQ(cleared, 0u);
  EXPECT_EQ(block.leftVolume, 0.0f);
}

TEST(SoundAnalysis, ShortInputCountsOnlyItsSamples) {
  Channels c = Split(test::StereoTone(48000, 0.005, 1000, 1.0, 1.0));  // 240 frames
  const SoundLevels l = Analyse(48000, c);
  EXPECT_EQ(l.sampleCount, 240u);
  EXPECT_GT(l.leftVolume, 0.0f);
}

TEST(SoundAnalysis, BandsAboveTheRatesLimitStayZero) {
  // Half of 16000 is 8000 Hz, the highest frequency these samples can carry; 7900 Hz lies just
  // below it, where spill into the bands above would show.
  const SoundLevels l = Analyse(16000, Split(test::StereoTone(16000, 0.1, 7900, 1.0, 1.0)));
  for (int b = 0; b < kBandCount; ++b)
    if (BandFrequency(b) >= 8000) EXPECT_EQ(l.bandsA[b], 0.0f) << BandFrequency(b);
}

TEST(SoundAnalysis, SameSamplesSameBits) {
  const Channels c = Split(test::StereoTone(44100, 0.05, 3250, 0.3, 0.7));
  const SoundLevels a = Analyse(44100, c), b = Analyse(44100, c);
  // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would differ.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(SoundAnalysis, SmoothingMovesAStepOfTheWay) {
  SoundLevels before, after;
  before.sampleCount = after.sampleCount = 100;
  before.leftVolume = 0.0f;
  after.leftVolume = 1000.0f;
  before.bandsA[3] = 0.0f;
  after.bandsA[3] = 400.0f;
  SoundLevels raw = after;
  SmoothLevels(before, 1, &raw);
  EXPECT_EQ(raw.leftVolume, 1000.0f);
  // The third argument is both target and result: 0 + (1000 - 0) / 4 = 250, and 400 / 4 = 100. A
  // step of 1 above leaves the new levels as they are.
  SmoothLevels(before, 4, &after);
  EXPECT_FLOAT_EQ(after.leftVolume, 250.0f);
  EXPECT_FLOAT_EQ(after.bandsA[3], 100.0f);
}

TEST(AudioFile, ReadsWaveFromMemoryAndMonoFeedsBothChannels) {
  const std::string wav = test::WavBytes(8000, 1, {0.5f, -0.25f, 1.0f});
  AudioFileReader reader;
  std::string error;
  ASSERT_TRUE(reader.OpenMemory(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), &error))
      << error;
  EXPECT_EQ(reader.sampleRate(), 8000u);
  EXPECT_EQ(reader.frames(), 3);
  float l[8], r[8];
  ASSERT_EQ(reader.Read(l, r, 8), 3u);
  EXPECT_NEAR(l[0], 0.5f, 1e-4);
  EXPECT_NEAR(l[1], -0.25f, 1e-4);
  EXPECT_EQ(r[1], l[1]);
  EXPECT_EQ(reader.Read(l, r, 8), 0u);
}

TEST(AudioFile, RefusesWhatIsNoAudioAndNamesTheFile) {
  const std::string junk = "RIFF\x10\0\0\0WAVEjunkjunk";
  AudioFileReader reader;
  std::string error;
  EXPECT_FALSE(
      reader.OpenMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), &error));
  EXPECT_FALSE(reader.Open("/nonexistent/song.flac", &error));
  EXPECT_NE(error.find("/nonexistent/song.flac"), std::string::npos) << error;
}

TEST(RawPcm, DecodesWholeFramesAndKeepsTheRest) {
  const uint8_t bytes[] = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F};  // one stereo frame + 2 bytes
  std::vector<float> l, r;
  // The result is the number of bytes used: one stereo frame takes 4 of the 6, and the caller
  // keeps the other 2. Little-endian 00 40 is 16384, and 16384 / 32768 = 0.5.
  EXPECT_EQ(DecodeRawPcm(bytes, sizeof bytes, 2, &l, &r), 4u);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_FLOAT_EQ(l[0], 0.5f);
  EXPECT_FLOAT_EQ(r[0], -0.5f);
  // The vectors are emptied so that the size of 3 counts the next call alone.
  l.clear();
  r.clear();
  EXPECT_EQ(DecodeRawPcm(bytes, sizeof bytes, 1, &l, &r), 6u);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l, r);
}

}  // namespace
}  // namespace velmo
