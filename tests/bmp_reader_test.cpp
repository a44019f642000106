// The BMP reader over the BMP test suite: good files decode to the same picture whatever their
// encoding, questionable files read where sensible, bad files are refused or read safely. Also
// hand-made streams for the RLE corners and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/raster_helpers.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The suite folder, shipped with the tests.
fs::path SuiteDir() {
  return fs::path(VELMO_TESTDATA_DIR) / "bmpsuite";
}

// Declares the local variable suite in the calling test, so use it once per scope. ASSERT_TRUE
// leaves by a plain return, so it fits only functions returning void.
#define REQUIRE_SUITE()        \
  fs::path suite = SuiteDir(); \
  ASSERT_TRUE(fs::is_directory(suite)) << suite

// A picture as colours, top row first.
struct Picture {
  int32_t width = 0, height = 0;
  // Holds width x height entries, row by row, so two pictures of equal size can be compared index
  // by index.
  std::vector<RgbQuad> pixels;
  RgbQuad at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Decode(const Dib& dib) {
  Picture p;
  p.width = dib.width();
  p.height = dib.rows();
  // DibPixelColour is given a storage row. A bottom-up bitmap keeps its lowest row first, so with
  // 3 rows the top row y = 0 comes from storage row 2, while a top-down bitmap is read straight
  // through.
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      p.pixels.push_back(DibPixelColour(dib, x, dib.topDown() ? y : p.height - 1 - y));
  return p;
}

// Gives a null pointer when the file is refused. Tests that pass error put its text in their
// failure message.
DibPtr Read(const fs::path& file, std::string* error = nullptr) {
  return ReadBmpFile(file.c_str(), nullptr, error);
}

// Largest channel difference between two pictures of the same size (256 when sizes differ).
int MaxDifference(const Picture& a, const Picture& b) {
  // 256 is one more than two 8-bit channels can differ, so it fails every tolerance used here.
  // Returning early also keeps the loop from indexing past the end of b.
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(a.pixels[i].red - b.pixels[i].red));
    worst = std::max(worst, std::abs(a.pixels[i].green - b.pixels[i].green));
    worst = std::max(worst, std::abs(a.pixels[i].blue - b.pixels[i].blue));
  }
  return worst;
}

TEST(BmpReaderTest, EveryGoodFileReads) {
  REQUIRE_SUITE();
  int count = 0;
  for (const auto& entry : fs::directory_iterator(suite / "g")) {
    std::string error;
    DibPtr dib = Read(entry.path(), &error);
    // EXPECT rather than ASSERT, so one unreadable file does not hide the others from the report.
    EXPECT_TRUE(dib) << entry.path().filename() << ": " << error;
    ++count;
  }
  // Without a minimum count, an empty or half-copied folder would let the loop pass having checked
  // little or nothing.
  EXPECT_GT(count, 20);
}

// Every encoding of one picture decodes to the colours of its reference file, exactly where
// both hold the same colours, within the quantisation step where the encoding has fewer bits.
TEST(BmpReaderTest, EncodingsOfOnePictureAgree) {
  REQUIRE_SUITE();
  struct {
    const char* file;
    const char* reference;
    // Largest channel difference allowed; 0 asks for identical colours. For scale, a 5-bit channel
    // spreads 32 levels over 0 to 255, so its neighbouring levels lie about 8 apart.
    int tolerance;
  } cases[] = {
      {"g/pal8-0.bmp", "g/pal8.bmp", 0},
      {"g/pal8os2.bmp", "g/pal8.bmp", 0},
      {"g/pal8rle.bmp", "g/pal8.bmp", 0},
      {"g/pal8topdown.bmp", "g/pal8.bmp", 0},
      {"g/pal8v4.bmp", "g/pal8.bmp", 0},
      {"g/pal8v5.bmp", "g/pal8.bmp", 0},
      {"q/pal8offs.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2-hs.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2-sz.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2v2.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2v2-16.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2v2-40sz.bmp", "g/pal8.bmp", 0},
      {"q/pal8os2v2-sz.bmp", "g/pal8.bmp", 0},
      {"q/pal8oversizepal.bmp", "g/pal8.bmp", 0},
      {"g/pal8.bmp", "g/rgb24.bmp", 64},
      {"g/rgb24pal.bmp", "g/rgb24.bmp", 0},
      {"g/rgb32.bmp", "g/rgb24.bmp", 0},
      {"g/rgb32bf.bmp", "g/rgb24.bmp", 0},
      {"g/rgb32bfdef.bmp", "g/rgb24.bmp", 0},
      {"q/rgb24largepal.bmp", "g/rgb24.bmp", 0},
      {"q/rgb32-xbgr.bmp", "g/rgb24.bmp", 0},
      {"q/rgb32fakealpha.bmp", "g/rgb24.bmp", 0},
      {"q/rgb32h52.bmp", "g/rgb24.bmp", 0},
      {"q/rgb24rle24.bmp", "g/pal8.bmp", 0},
      {"q/rgb32-111110.bmp", "g/rgb24.bmp", 4},
      {"g/rgb16.bmp", "g/rgb24.bmp", 8},
      {"g/rgb16bfdef.bmp", "g/rgb16.bmp", 0},
      {"g/rgb16-565.bmp", "g/rgb24.bmp", 8},
      {"g/rgb16-565pal.bmp", "g/rgb16-565.bmp", 0},
      {"q/rgb16faketrns.bmp", "g/rgb16.bmp", 0},
      {"q/rgba32abf.bmp", "q/rgba32-1.bmp", 0},
      {"q/rgba32h56.bmp", "q/rgba32-1.bmp", 0},
      {"q/rgba32-2.bmp", "q/rgba32-1.bmp", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    DibPtr dib = Read(suite / c.file, &error);
    DibPtr reference = Read(suite / c.reference);
    // Both pointers are dereferenced on the next line, so a failed read has to end the test here.
    // A mere colour mismatch lets the remaining cases run.
    ASSERT_TRUE(dib && reference) << c.file << ": " << error;
    EXPECT_LE(MaxDifference(Decode(*dib), Decode(*reference)), c.tolerance) << c.file;
  }
}

TEST(BmpReaderTest, PaletteFilesAgreeWithTheirPlainTwins) {
  REQUIRE_SUITE();
  struct {
    const char* file;
    const char* twin;
  } cases[] = {{"g/pal4rle.bmp", "g/pal4.bmp"}, {"q/pal8os2sp.bmp", "g/pal8os2.bmp"}};
  for (const auto& c : cases) {
    DibPtr a = Read(suite / c.file);
    DibPtr b = Read(suite / c.twin);
    ASSERT_TRUE(a && b) << c.file;
    // A result of 0 proves equal dimensions as well, since differing sizes would give 256.
    EXPECT_EQ(MaxDifference(Decode(*a), Decode(*b)), 0) << c.file;
  }
}

// Packs a colour into one ordered number usable as a map key: red 255, green 128, blue 0 become
// 0xFF8000. The fourth byte of the quad is left out, so it cannot make equal colours look
// different.
uint32_t Rgb(const RgbQuad& q) {
  return uint32_t{q.red} << 16 | uint32_t{q.green} << 8 | q.blue;
}

// The same drawing through another palette: pal2color and pal2 hold the same 2-bit indices,
// so their colours correspond one to one (four each), and pal2color's are not all grey.
TEST(BmpReaderTest, TwoBitColourAndGreyFilesShowTheSameDrawing) {
  REQUIRE_SUITE();
  DibPtr colour = Read(suite / "q/pal2color.bmp");
  DibPtr grey = Read(suite / "q/pal2.bmp");
  ASSERT_TRUE(colour && grey);
  const Picture a = Decode(*colour), b = Decode(*grey);
  // The loop below runs over the pixels of a but indexes b too, so the sizes must be known to
  // match first.
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  std::map<uint32_t, uint32_t> forward, backward;
  bool anyColour = false;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const uint32_t x = Rgb(a.pixels[i]), y = Rgb(b.pixels[i]);
    // emplace leaves an existing entry alone and returns it, so second is the partner recorded
    // when x was first met. A later pixel pairing x with another colour fails here.
    ASSERT_EQ(forward.emplace(x, y).first->second, y) << "pixel " << i;
    // The reverse map catches what the forward one cannot: two colours of the first picture
    // falling together on one grey of the second.
    ASSERT_EQ(backward.emplace(y, x).first->second, x) << "pixel " << i;
    anyColour |= a.pixels[i].red != a.pixels[i].green || a.pixels[i].green != a.pixels[i].blue;
  }
  // Both directions have held for every pixel by now, so four keys here mean four distinct colours
  // in each picture.
  EXPECT_EQ(forward.size(), 4u);
  EXPECT_TRUE(anyColour);
}

// pal8gs is the drawing in 256 greys: only grey pixels, most levels used, and within the
// coarser steps of its 16-grey version pal4gs.
TEST(BmpReaderTest, EightBitGreyFileAgreesWithItsSixteenGreyVersion) {
  REQUIRE_SUITE();
  DibPtr fine = Read(suite / "g/pal8gs.bmp");
  DibPtr coarse = Read(suite / "g/pal4gs.bmp");
  ASSERT_TRUE(fine && coarse);
  const Picture a = Decode(*fine), b = Decode(*coarse);
  std::set<int> levels;
  for (const RgbQuad& q : a.pixels) {
    ASSERT_TRUE(q.red == q.green && q.green == q.blue);
    // Red alone can stand for the level because the line above has shown the three channels equal.
    levels.insert(q.red);
  }
  EXPECT_GT(levels.size(), 200u);
  EXPECT_LE(MaxDifference(a, b), 23);
}

TEST(BmpReaderTest, OnePixelDepthsKeepTheirIndices) {
  REQUIRE_SUITE();
  DibPtr plain = Read(suite / "g/pal1.bmp");
  DibPtr blue = Read(suite / "g/pal1bg.bmp");
  ASSERT_TRUE(plain && blue);
  EXPECT_EQ(plain->bitCount(), 1);
  // memcmp reads this many bytes from both buffers, so equal sizes must be settled first.
  ASSERT_EQ(plain->bitsSize(), blue->bitsSize());
  // Compares the stored index bits rather than decoded colours, so the two files may have
  // different palettes and still match.
  EXPECT_EQ(0, std::memcmp(plain->bits(), blue->bits(), plain->bitsSize()));
  Picture p = Decode(*plain);
  for (const RgbQuad& c : p.pixels) {
    bool blackOrWhite = (c.red == 0 && c.green == 0 && c.blue == 0) ||
                        (c.red == 255 && c.green == 255 && c.blue == 255);
    ASSERT_TRUE(blackOrWhite);
  }
}

// The questionable files: what the reader refuses, everything else reads.
TEST(BmpReaderTest, QuestionableFilesReadOrAreRefusedCleanly) {
  REQUIRE_SUITE();
  // Embedded JPEG and PNG streams are left to the picture reader (see ImageFilesTest).
  const std::vector<std::string> refused = {"pal1huffmsb.bmp", "rgb24jpeg.bmp", "rgb24png.bmp",
                                            "rgba64.bmp"};
  for (const auto& entry : fs::directory_iterator(suite / "q")) {
    std::string name = entry.path().filename().string();
    std::string error;
    DibPtr dib = Read(entry.path(), &error);
    bool expectRefused = std::find(refused.begin(), refused.end(), name) != refused.end();
    // Checks both directions: a listed file that reads is a failure just as much as an unlisted
    // one that is refused.
    EXPECT_EQ(!dib, expectRefused) << name << ": " << error;
    if (!dib) {
      EXPECT_FALSE(error.empty()) << name;
    }
  }
}

TEST(BmpReaderTest, BadFilesAreRefusedOrReadSafely) {
  REQUIRE_SUITE();
  const std::vector<std::string> refused = {
      "badbitcount.bmp", "badheadersize.bmp", "badplanes.bmp", "badwidth.bmp",
      "reallybig.bmp",   "rletopdown.bmp",    "shortfile.bmp"};
  for (const auto& entry : fs::directory_iterator(suite / "b")) {
    std::string name = entry.path().filename().string();
    std::string error;
    DibPtr dib = Read(entry.path(), &error);
    bool expectRefused = std::find(refused.begin(), refused.end(), name) != refused.end();
    EXPECT_EQ(!dib, expectRefused) << name << ": " << error;
    if (dib) {
      // Caps an accepted bitmap at 1 MiB, so a damaged header cannot pass by yielding a huge
      // picture.
      EXPECT_LE(dib->size(), size_t{1} << 20) << name;
      Decode(*dib);  // every pixel decodes (indices past the table give black)
    }
  }
}

TEST(BmpReaderTest, EmbeddedStreamsReadThroughTheFilters) {
  REQUIRE_SUITE();
  DibPtr reference = Read(suite / "g/rgb24.bmp");
  ASSERT_TRUE(reference);
  struct {
    const char* file;
    int tolerance;  // JPEG is lossy
  } cases[] = {{"q/rgb24png.bmp", 0}, {"q/rgb24jpeg.bmp", 96}};
  for (const auto& c : cases) {
    std::string error;
    // Goes through ReadPictureFile because the BMP reader on its own refuses both of these files,
    // as the questionable-files test expects.
    DibPtr dib = ReadPictureFile((suite / c.file).c_str(), &error);
    ASSERT_TRUE(dib) << c.file << ": " << error;
    EXPECT_LE(MaxDifference(Decode(*dib), Decode(*reference)), c.tolerance) << c.file;
  }
}

// --- Hand-made files ---

std::vector<uint8_t> BmpBytes(int32_t width, int32_t height, int bits, uint32_t compression,
                              const std::vector<RgbQuad>& table, const std::vector<uint8_t>& data) {
  // 14 bytes of file header and 40 of info header, all zero at first, so fields not set below stay
  // 0.
  std::vector<uint8_t> f(54);
  auto put32 = [&](size_t at, uint32_t v) {
    // Writes the low byte first, as BMP fields are stored, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  // Offset of the pixel data, just after the table of 4-byte entries: two colours give 54 + 8 =
  // 62.
  put32(10, static_cast<uint32_t>(54 + 4 * table.size()));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A negative height marks a top-down picture. The cast keeps its two's complement bits, so -2 is
  // stored as FE FF FF FF.
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  put32(30, compression);
  put32(46, static_cast<uint32_t>(table.size()));
  for (const RgbQuad& q : table) f.insert(f.end(), {q.blue, q.green, q.red, 0});
  // The data goes in as given, so callers must include any row padding themselves.
  f.insert(f.end(), data.begin(), data.end());
  // Has to come last, as the file size is known only once the table and data are appended.
  put32(2, static_cast<uint32_t>(f.size()));
  return f;
}

std::vector<RgbQuad> GreyTable(int n) {
  std::vector<RgbQuad> t;
  for (int i = 0; i < n; ++i) t.push_back(RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return t;
}

// Writes one character per pixel and a bar after each row, in storage order. Values from 10 on
// become letters, so a 4-bit 15 shows as f.
std::string Rows(const Dib& dib, int bits) {
  std::string s;
  for (int32_t r = 0; r < dib.rows(); ++r) {
    for (int32_t x = 0; x < dib.width(); ++x) {
      // At 4 bits the even pixel sits in the high half of the byte: 0x12 reads as 1, then 2.
      int v = bits == 8 ? dib.Row(r)[x] : (dib.Row(r)[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
      s += static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
    }
    s += '|';
  }
  return s;
}

TEST(BmpReaderTest, RleStreamsWithDeltasAndEarlyEnds) {
  struct {
    const char* what;
    int bits;
    // Pairs of count and value. After a count of 0, the next byte 0 ends the line, 1 ends the
    // picture, 2 moves by the two bytes that follow, and 3 or more announces that many literal
    // pixels, padded to an even byte count. In the delta case, 4 lands at x 0, the move (2, 1)
    // goes from x 1 to x 3 one row on, and 6 lands there: 4000|0006.
    std::vector<uint8_t> stream;
    const char* rows;  // storage rows (bottom first)
  } cases[] = {
      {"runs and end of line", 8, {3, 1, 1, 2, 0, 0, 2, 5, 0, 1}, "1112|5500|0000|"},
      {"absolute run, padded", 8, {0, 3, 7, 8, 9, 0, 0, 1}, "7890|0000|0000|"},
      {"delta", 8, {1, 4, 0, 2, 2, 1, 1, 6, 0, 1}, "4000|0006|0000|"},
      {"early end of data", 8, {2, 3}, "3300|0000|0000|"},
      {"run past the row is cut", 8, {9, 2, 0, 0, 1, 1}, "2222|1000|0000|"},
      {"absolute run cut by the data", 8, {0, 4, 1, 2}, "1200|0000|0000|"},
      {"rows past the last are ignored", 8, {0, 2, 0, 9, 1, 5, 0, 1}, "0000|0000|0000|"},
      {"rle4 runs alternate nibbles",
       4,
       {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1},
       "1212|3450|0000|"},
  };
  for (const auto& c : cases) {
    // Each picture is 4 x 3, and pixels the stream never reaches are expected to be 0. The 16
    // table entries cover every index the streams use.
    auto bytes = BmpBytes(4, 3, c.bits, c.bits == 8 ? kBiRle8 : kBiRle4, GreyTable(16), c.stream);
    std::string error;
    DibPtr dib = ReadBmpMemory(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_TRUE(dib) << c.what << ": " << error;
    EXPECT_EQ(Rows(*dib, c.bits), c.rows) << c.what;
  }
}

TEST(BmpReaderTest, LimitsAndLyingHeaders) {
  struct {
    const char* what;
    int32_t width, height;
    int bits;
    uint32_t compression;
    // Number of zero bytes placed after the table. The 16385-pixel row gets its full padded 16388,
    // so missing data cannot be what refuses it; the 1000 x 1000 picture needs 3,000,000 and gets
    // 100. The top-down case has exactly enough: 6 bytes padded to 8, times two rows.
    size_t dataBytes;
    bool reads;
  } cases[] = {
      {"largest side", 16384, 1, 8, kBiRgb, 16384, true},
      {"side too large", 16385, 1, 8, kBiRgb, 16388, false},
      {"too many pixels", 16384, 4097, 1, kBiRgb, 0, false},
      {"uncompressed data missing", 1000, 1000, 24, kBiRgb, 100, false},
      {"tiny RLE for a huge picture", 16384, 4096, 8, kBiRle8, 2, false},
      {"small RLE picture with early end", 100, 100, 8, kBiRle8, 2, true},
      {"RLE8 at 16 bits", 4, 4, 16, kBiRle8, 8, false},
      {"top-down 24 bits", 2, -2, 24, kBiRgb, 16, true},
  };
  for (const auto& c : cases) {
    auto bytes = BmpBytes(c.width, c.height, c.bits, c.compression,
                          c.bits <= 8 ? GreyTable(2) : std::vector<RgbQuad>{},
                          std::vector<uint8_t>(c.dataBytes, 0));
    std::string error;
    DibPtr dib = ReadBmpMemory(bytes.data(), bytes.size(), nullptr, &error);
    EXPECT_EQ(static_cast<bool>(dib), c.reads) << c.what << ": " << error;
  }
}

TEST(BmpReaderTest, TruncatedFilesNeverReadPastTheEnd) {
  REQUIRE_SUITE();
  // Every prefix of a few files: each one is refused or read, never read beyond its end
  // (the sanitizer build checks the reads; the copy makes the end exact).
  for (const char* name :
       {"g/pal8v5.bmp", "g/pal4rle.bmp", "g/rgb16-565.bmp", "g/pal8os2.bmp", "q/rgb24rle24.bmp"}) {
    std::string whole = test::ReadFile(suite / name);
    // Steps byte by byte through the first 200 lengths, where the headers lie, then by 97 to keep
    // the run short. Being odd, 97 makes the later cuts fall at varying alignments. Length 0 tries
    // empty input.
    for (size_t n = 0; n < whole.size(); n += (n < 200 ? 1 : 97)) {
      std::vector<uint8_t> prefix(whole.begin(), whole.begin() + n);
      // The result is dropped because either outcome is acceptable; only the reads themselves are
      // under test.
      ReadBmpMemory(prefix.data(), prefix.size());
    }
  }
}

}  // namespace
}  // namespace velmo
