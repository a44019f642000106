// The frame writers and the audio reader on small known inputs: exact GIF palettes for
// 8-bit frames, the quantiser's exact and median-cut paths, the video stream's colours, and
// the WAVE reader and sound levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/file_sound_feed.h"
#include "platform/clock.h"
#include "platform/frame_writers.h"
#include "platform/wav_file.h"
#include "support/test_env.h"

namespace velmo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A smooth picture of many colours: red across, green down, blue along the diagonal.
gfx::Bitmap Gradient(int32_t w, int32_t h) {
  // Both sizes must be at least 2, since the steps below divide by w - 1 and h - 1. The fourth
  // byte of each pixel is left as the bitmap created it.
  gfx::Bitmap b(w, h, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.surface().Row(y) + 4 * x;
      // Dividing by w - 1 makes the last column reach 255 exactly. With w = 200, x = 100 gives
      // 25500 / 199 = 128 and x = 199 gives 255.
      p[2] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[0] = static_cast<uint8_t>((x + y) * 255 / (w + h - 2));
    }
  return b;
}

// Extensions match in either case. An existing directory and a bare name without an extension both
// select the PNG folder, while an unknown extension or an empty path is refused.
TEST(FrameFormat, ByExtensionOrFolder) {
  TempDir dir;
  FrameFormat f;
  EXPECT_TRUE(FrameFormatForPath("a.PNG", &f));
  EXPECT_EQ(f, FrameFormat::kPng);
  EXPECT_TRUE(FrameFormatForPath("b.gif", &f));
  EXPECT_EQ(f, FrameFormat::kGif);
  EXPECT_TRUE(FrameFormatForPath("c.Y4M", &f));
  EXPECT_EQ(f, FrameFormat::kY4m);
  EXPECT_TRUE(FrameFormatForPath(dir.path().string(), &f));
  EXPECT_EQ(f, FrameFormat::kPngFolder);
  EXPECT_TRUE(FrameFormatForPath("frames", &f));
  EXPECT_EQ(f, FrameFormat::kPngFolder);
  EXPECT_FALSE(FrameFormatForPath("x.bmp", &f));
  EXPECT_FALSE(FrameFormatForPath("", &f));
}

TEST(Quantise, AFewColoursAreKeptExactly) {
  // Blue takes 16 values and green 16, so the picture has exactly 256 colours: the most that one
  // palette can hold without loss.
  gfx::Bitmap b(16, 16, 32);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      uint8_t* p = b.surface().Row(y) + 4 * x;
      p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16), p[2] = 9;
    }
  std::vector<uint8_t> indices(256);
  OutputColour colours[256];
  ASSERT_EQ(QuantiseFrame(b.surface(), indices.data(), colours), 256);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // Looking the colour up through the index leaves the quantiser free to order its palette as
      // it likes.
      const OutputColour& c = colours[indices[y * 16 + x]];
      EXPECT_EQ(c.blue, x * 16);
      EXPECT_EQ(c.green, y * 16);
      EXPECT_EQ(c.red, 9);
    }
}

TEST(Quantise, ManyColoursAreCutCloseAndTheSameEveryTime) {
  gfx::Bitmap b = Gradient(200, 120);
  std::vector<uint8_t> a(200 * 120), c(200 * 120);
  OutputColour pa[256], pc[256];
  const int n = QuantiseFrame(b.surface(), a.data(), pa);
  EXPECT_LE(n, 256);
  // The gradient has far more than 256 colours, so a good cut should use most of the table, not
  // just stay within it.
  EXPECT_GT(n, 200);
  EXPECT_EQ(QuantiseFrame(b.surface(), c.data(), pc), n);
  EXPECT_EQ(a, c);
  // The comparison spans all 256 entries, so any beyond the first n must match too.
  EXPECT_EQ(std::memcmp(pa, pc, sizeof pa), 0);
  double error = 0;
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const uint8_t* p = b.surface().Row(y) + 4 * x;
      const OutputColour& q = pa[a[y * 200 + x]];
      error += std::abs(p[0] - q.blue) + std::abs(p[1] - q.green) + std::abs(p[2] - q.red);
    }
  // Mean error per channel well below a 5-bit step.
  EXPECT_LT(error / (200.0 * 120 * 3), 6.0);
}

TEST(GifWriter, EightBitFramesKeepTheirPaletteExactly) {
  TempDir dir;
  gfx::Bitmap frame(8, 4, 8);
  // Rows of 8 one-byte pixels need no padding, so the 32 bytes can be filled in one run. The
  // largest index is 31 * 7 = 217, which still fits a byte.
  for (int i = 0; i < 32; ++i) frame.data()[i] = static_cast<uint8_t>(i * 7);
  OutputColour palette[256];
  // Red rises, green falls and blue stays at 17, so swapped channels or shifted entries show up in
  // the comparison below.
  for (int i = 0; i < 256; ++i)
    palette[i] = OutputColour{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 17};
  const std::string path = (dir / "a.gif").string();
  auto writer = MakeFrameWriter(FrameFormat::kGif, path, 40);
  std::string error;
  ASSERT_TRUE(writer->AddFrame(frame.surface(), palette, &error)) << error;
  ASSERT_TRUE(writer->AddFrame(frame.surface(), palette, &error)) << error;
  // The file is read back only after Finish, and its last byte is checked as the closing one.
  ASSERT_TRUE(writer->Finish(&error)) << error;
  const std::string gif = ReadFile(path);
  ASSERT_EQ(gif.substr(0, 6), "GIF89a");
  // Header, screen, loop extension (19 bytes), control extension (8), image descriptor (10),
  // then the frame's own 256-colour table.
  ASSERT_EQ(static_cast<uint8_t>(gif[13]), 0x21);
  ASSERT_EQ(gif.substr(16, 11), "NETSCAPE2.0");
  // The offsets add up from here: 13 + 19 = 32 for the control extension, + 8 = 40 for the image
  // descriptor, + 10 = 50 for the colour table.
  ASSERT_EQ(static_cast<uint8_t>(gif[32]), 0x21);
  ASSERT_EQ(static_cast<uint8_t>(gif[33]), 0xF9);
  // The delay is a little-endian 16-bit field, and this is its low byte.
  EXPECT_EQ(static_cast<uint8_t>(gif[36]), 4);  // 40 ms = 4 hundredths
  ASSERT_EQ(static_cast<uint8_t>(gif[40]), 0x2C);
  for (int i = 0; i < 256; ++i) {
    // The table stores red, green, blue. Entry 2 starts at byte 56 and holds 2, 253, 17.
    EXPECT_EQ(static_cast<uint8_t>(gif[50 + 3 * i]), palette[i].red);
    EXPECT_EQ(static_cast<uint8_t>(gif[51 + 3 * i]), palette[i].green);
    EXPECT_EQ(static_cast<uint8_t>(gif[52 + 3 * i]), palette[i].blue);
  }
  EXPECT_EQ(static_cast<uint8_t>(gif.back()), 0x3B);
}

TEST(Y4mWriter, StudioRangeColours) {
  TempDir dir;
  gfx::Bitmap frame(2, 2, 32);
  for (int i = 0; i < 4; ++i) std::memset(frame.data() + 4 * i, 255, 3);  // white
  const std::string path = (dir / "v.y4m").string();
  // A frame time of 20 ms is 50 frames a second, hence F50:1 in the header below.
  auto writer = MakeFrameWriter(FrameFormat::kY4m, path, 20);
  std::string error;
  ASSERT_TRUE(writer->AddFrame(frame.surface(), nullptr, &error)) << error;
  std::memset(frame.data(), 0, frame.size());  // black
  ASSERT_TRUE(writer->AddFrame(frame.surface(), nullptr, &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;
  const std::string v = ReadFile(path);
  const std::string header = "YUV4MPEG2 W2 H2 F50:1 Ip A1:1 C420jpeg XYSCSS=420JPEG\n";
  ASSERT_EQ(v.substr(0, header.size()), header);
  // Each frame is the 6-byte line "FRAME\n" followed by 6 bytes of picture: four luma samples,
  // then one of each chroma for the 2 x 2 block. The second frame therefore starts 12 bytes after
  // the first.
  const std::string white = v.substr(header.size() + 6, 6),
                    black = v.substr(header.size() + 12 + 6, 6);
  // Studio range puts white at luma 235 (0xEB) and black at 16 (0x10), not at 255 and 0. Both are
  // colourless, so their chroma is the midpoint 128 (0x80).
  EXPECT_EQ(white, std::string("\xEB\xEB\xEB\xEB\x80\x80", 6));
  EXPECT_EQ(black, std::string("\x10\x10\x10\x10\x80\x80", 6));
}

TEST(PngWriter, FailsCleanlyWithoutDamagingAnything) {
  gfx::Bitmap frame(4, 4, 32);
  std::string error;
  // The folder does not exist, so the write must return false and name the path in its message.
  EXPECT_FALSE(WritePngFrame("/nonexistent-folder/x.png", frame.surface(), nullptr, &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

// Builds a WAVE file in memory with a 16-byte format chunk and one data chunk. Values are not
// checked, so the tests can also use it to make headers the reader must refuse.
std::string Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                const std::string& samples) {
  auto u16 = [](uint16_t v) {
    return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)};
  };
  // Low half first, and low byte first within each half: 8000 (0x1F40) becomes 40 1F 00 00.
  auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string fmt =
      u16(format) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
  std::string body =
      "WAVEfmt " + u32(16) + fmt + "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
  // The RIFF length leaves out its own 8 bytes, so it is body.size(): 36 plus the sample bytes.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

TEST(WavReader, FormatsAndRefusals) {
  WavAudio audio;
  std::string error;
  // The explicit length 4 keeps the zero bytes, which would otherwise end the string.
  // Little-endian 0x4000 is 16384 and 0xC000 is -16384.
  const std::string stereo = Wav(1, 2, 8000, 16, std::string("\x00\x40\x00\xC0", 4));
  ASSERT_TRUE(
      ParseWav(reinterpret_cast<const uint8_t*>(stereo.data()), stereo.size(), &audio, &error))
      << error;
  EXPECT_EQ(audio.sampleRate, 8000u);
  ASSERT_EQ(audio.left.size(), 1u);
  EXPECT_EQ(audio.left[0], 16384);
  EXPECT_EQ(audio.right[0], -16384);
  const std::string mono8 = Wav(1, 1, 11025, 8, std::string("\x80\xFF\x00", 3));
  ASSERT_TRUE(
      ParseWav(reinterpret_cast<const uint8_t*>(mono8.data()), mono8.size(), &audio, &error));
  // 8-bit samples are unsigned around 128, so each becomes (v - 128) * 256: 0x80 gives 0, 0xFF
  // gives 32512 and 0x00 gives -32768. Three values, not four, also show that a new parse replaces
  // the earlier samples.
  EXPECT_EQ(audio.left, (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
  EXPECT_EQ(audio.right, audio.left);
  struct Bad {
    std::string bytes;
  } bad[] = {{"RIFF"},
             {Wav(2, 1, 8000, 4, "xx")},
             {Wav(1, 0, 8000, 16, "xx")},
             {Wav(1, 1, 0, 16, "xx")},
             {"RIFF\x04\0\0\0WAVE"}};
  for (const Bad& b : bad)
    EXPECT_FALSE(
        ParseWav(reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size(), &audio, &error));
  // A data length past the end takes what is there.
  std::string cut = Wav(1, 1, 8000, 16, std::string("\x01\x00\x02\x00", 4));
  // The header still promises 4 data bytes but only 2 remain, enough for one 16-bit sample.
  cut.resize(cut.size() - 2);
  ASSERT_TRUE(ParseWav(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), &audio, &error));
  EXPECT_EQ(audio.left.size(), 1u);
}

TEST(FileSoundFeed, LevelsFollowTheVirtualClock) {
  TempDir dir;
  std::string samples;
  for (int i = 0; i < 8000; ++i) {  // one second of a 440 Hz tone at 8 kHz
    const int16_t v =
        static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 440 * i / 8000.0)));
    samples += static_cast<char>(v & 255);
    samples += static_cast<char>((v >> 8) & 255);
  }
  WriteFile(dir / "tone.wav", Wav(1, 1, 8000, 16, samples));
  Context ctx;
  auto clock = std::make_unique<VirtualClock>(500);
  // Taken before the move, because the context owns the clock from then on and the test still has
  // to change the time.
  VirtualClock* c = clock.get();
  ctx.UseClock(std::move(clock));
  FileSoundFeed feed;
  std::string error;
  ASSERT_TRUE(feed.Open((dir / "tone.wav").string(), &error)) << error;
  feed.Feed(ctx);
  const SoundBlock& b = ctx.Sound();
  const uint32_t active = b.soundActive;  // a packed field: copy before comparing
  EXPECT_EQ(active, 1u);
  // The mean of |sin| is 2 / pi, so 16000 * 0.637 is about 10190, or 0.31 of 32768.
  EXPECT_GT(b.leftVolume / b.volumeScale, 0.25);  // mean |sample| of a 16000 sine: 0.31
  int loudest = 0;
  for (int band = 1; band < kBandCount; ++band)
    if (b.bandsA[band] > b.bandsA[loudest]) loudest = band;
  EXPECT_EQ(loudest, 1) << BandFrequency(loudest) << " Hz";  // "400Hz" holds 440 Hz
  c->Set(2000);  // past the end: silence
  feed.Feed(ctx);
  // b refers to the context's own block, so it shows the second Feed without being fetched again.
  // The value is copied first because the field is packed.
  const float silence = b.leftVolume;
  EXPECT_EQ(silence, 0.0f);
}

}  // namespace
}  // namespace velmo
