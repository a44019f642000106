// Profile files: the reading conventions (case, first occurrence, trimming, buffers,
// integers, structures), the writes, line ends, and write-then-read identity.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory and a path in it for the profile; the file appears
// only once Write or one of the profile writers makes it. Since path_ is built from dir_ and
// members are initialised in order of declaration, dir_ must stay declared first.
class ProfileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    test::WriteFile(path_, text);
    return path_.string();
  }
  // Checks each read as well as returning it: the buffer has one byte more than the size passed
  // on, so the '#' at buffer[size] shows an overrun, and the returned count must equal the text
  // length without the terminator. The size must be at least 1, because with 0 nothing ends the
  // text for strlen.
  std::string Read(const char* section, const char* key, const char* def = "DEF",
                   uint32_t size = 260) {
    std::vector<char> buffer(size + 1, '#');
    int32_t n = GetPrivateProfileString(section, key, def, buffer.data(), size, file());
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data()));
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    return buffer.data();
  }
  // The pointer belongs to name_, which each call assigns anew, so pass it straight to one call
  // and don't keep it.
  const char* file() {
    name_ = path_.string();
    return name_.c_str();
  }
  test::TempDir dir_;
  fs::path path_ = dir_ / "Test.VLM";
  std::string name_;
};

// Holds a key padded with blanks, the same key again in other case, and a second [line] section,
// so that a reader which takes the last match or compares case gives a wrong answer.
const char kSample[] =
    "[Header]\n"
    "Magic=1761624576\n"
    "ClearFirst=1\n"
    "\n"
    "[Line]\n"
    "Used=1\n"
    "  Symmetry  =   2 5 2 8 10   \n"
    "symmetry=9 9 9 9 9\n"
    "NoEquals\n"
    "Empty=\n"
    "Text=a=b ; [c]\n"
    "[line]\n"
    "Used=7\n"
    "Other=1\n";

TEST_F(ProfileTest, ReadsByTheProfileConventions) {
  Write(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"Header", "Magic", "1761624576"},
      {"HEADER", "clearfirst", "1"},
      {"Line", "Symmetry", "2 5 2 8 10"},  // trimmed, first occurrence
      {"Line", "Other", "DEF"},            // only the first [Line] section counts
      {"Line", "Empty", ""},               // present but empty: not the default
      {"Line", "NoEquals", ""},            // a line without '=' is a key without value
      {"Line", "Text", "a=b ; [c]"},       // the value is kept whole
      {"Line", "Missing", "DEF"},
      {"Nowhere", "Used", "DEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.section, c.key), c.want) << c.section << c.key;
  // A default loses its trailing blanks but keeps its leading ones, unlike a value from the file,
  // which is trimmed at both ends. A null default counts as empty.
  EXPECT_EQ(Read("Line", "Missing", "  spaced default  "), "  spaced default");
  EXPECT_EQ(Read("Line", "Missing", nullptr), "");
}

TEST_F(ProfileTest, CutsValuesToTheBuffer) {
  Write("[S]\nK=" + std::string(1000, 'x') + "\n");
  // The size includes the terminator: 80 leaves room for 79 characters, and 1 leaves only the
  // empty string. The default is cut in the same way, so 4 gives "abc".
  EXPECT_EQ(Read("S", "K", "", 80), std::string(79, 'x'));
  EXPECT_EQ(Read("S", "K", "", 1), "");
  EXPECT_EQ(Read("S", "Missing", "abcdef", 4), "abc");
  char untouched[4] = "zz";
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was. Read
  // can't test this because it measures the text afterwards.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", untouched, 0, file()), 0);
  EXPECT_STREQ(untouched, "zz");
}

TEST_F(ProfileTest, ReadsIntegers) {
  // Digits are read after blanks and a sign up to the first other character, so "-17xyz" gives -17
  // and "2 5" gives 2. 4294967297 is 2^32 + 1 and wraps to 1.
  Write("[S]\nA=42\nB=  -17xyz\nC=x5\nD=\nE=4294967297\nF=+8\nG=2 5\n");
  struct Case {
    const char* key;
    int32_t want;
  };
  // Text without a leading number (C) gives 0, while an empty value (D) and a missing key (H) both
  // give the default 99.
  const Case cases[] = {{"A", 42}, {"B", -17}, {"C", 0}, {"D", 99},
                        {"E", 1},  {"F", 8},   {"G", 2}, {"H", 99}};
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileInt("S", c.key, 99, file()), c.want) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("S", "A", 5, (dir_ / "missing.VLM").c_str()), 5);
}

TEST_F(ProfileTest, CrlfLfAndCrReadAlike) {
  const std::string lf = kSample;
  std::string crlf, cr;
  for (char c : lf) {
    if (c == '\n') {
      crlf += "\r\n";
      cr += "\r";
    } else {
      crlf += c;
      cr += c;
    }
  }
  std::vector<std::string> seen;
  // Each variant is flattened into one string of section/key=value parts, so comparing the strings
  // covers names, order and values at once.
  for (const std::string& text : {lf, crlf, cr}) {
    Write(text);
    ProfileFile profile;
    ASSERT_TRUE(profile.Load(file()));
    std::string all;
    for (const std::string& section : profile.Sections())
      for (const std::string& key : profile.Keys(section)) {
        std::string_view value;
        // The view starts out empty and is copied into a string before the profile goes out of
        // scope at the end of the pass.
        profile.Find(section, key, &value);
        all += section + "/" + key + "=" + std::string(value) + "|";
      }
    seen.push_back(all);
    EXPECT_EQ(Read("Line", "Symmetry"), "2 5 2 8 10");
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
}

TEST_F(ProfileTest, StructuresCarryAChecksum) {
  const uint8_t data[5] = {0x00, 0x7f, 0x80, 0xff, 0x12};
  ASSERT_EQ(WritePrivateProfileStruct("PlaneCol1", "Custom0", data, 5, file()), 1);
  // 00+7F+80+FF+12 = 0x210 -> checksum 0x10
  EXPECT_EQ(Read("PlaneCol1", "Custom0"), "007F80FF1210");
  uint8_t back[5] = {};
  EXPECT_EQ(GetPrivateProfileStruct("PlaneCol1", "Custom0", back, 5, file()), 1);
  EXPECT_EQ(std::memcmp(back, data, 5), 0);

  struct Case {
    const char* value;
    uint32_t size;
  };
  // Each entry departs in one way from "007F80FF1210", which is 12 digits for five data bytes and
  // one checksum byte. Asking for 4 bytes would need 10 digits, so the length no longer fits.
  const Case bad[] = {
      {"007F80FF1211", 5},    // checksum off by one
      {"007F80FF12", 5},      // too short
      {"007F80FF121000", 5},  // too long
      {"007F80FF1210", 4},    // wrong size asked
      {"007G80FF1210", 5},    // not a hex digit
  };
  for (const Case& c : bad) {
    ASSERT_EQ(WritePrivateProfileString("S", "K", c.value, file()), 1);
    // The buffer starts with known bytes so that a decoder which stores data before it has checked
    // the whole value is caught.
    uint8_t out[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(GetPrivateProfileStruct("S", "K", out, c.size, file()), 0) << c.value;
    EXPECT_EQ(out[0], 1) << "unchanged on failure";
  }
  ASSERT_EQ(WritePrivateProfileString("S", "K", "007f80ff1210", file()), 1);
  EXPECT_EQ(GetPrivateProfileStruct("S", "K", back, 5, file()), 1) << "lower-case digits read";
  uint8_t none[1];
  EXPECT_EQ(GetPrivateProfileStruct("S", "Missing", none, 1, file()), 0);
}

TEST_F(ProfileTest, WritesKeysAndSections) {
  Write("; kept comment\n[Header]\nMagic=1\n\n[Line]\nUsed=1\nOld=3\n\n[Tail]\nX=1\n");
  // Names match without regard to case, and the file keeps its own spelling: the result below
  // still says [Header] and Magic.
  ASSERT_EQ(WritePrivateProfileString("header", "MAGIC", "1761624576", file()), 1);
  ASSERT_EQ(WritePrivateProfileString("Header", "ClearFirst", "0", file()), 1);
  // Replacing a section drops the lines not in the new list, here Old=3, but keeps its place, its
  // header and the blank line after it.
  ASSERT_EQ(
      WritePrivateProfileSection("LINE", {"Used=1", "Plane=0", "Symmetry=2 5 2 8 10"}, file()), 1);
  ASSERT_EQ(WritePrivateProfileSection("Plane #1", {"Used=1", "PalettePath=\x81\\*.PAL"}, file()),
            1);
  // A null value deletes the key and leaves the [Tail] header standing; the null key further down
  // deletes the whole section.
  ASSERT_EQ(WritePrivateProfileString("Tail", "X", nullptr, file()), 1);
  // The file started with bare line feeds and is written back with CRLF throughout. ClearFirst
  // lands before the blank line that closes its section, and the new section goes to the end after
  // a blank line.
  EXPECT_EQ(test::ReadFile(path_),
            "; kept comment\r\n[Header]\r\nMagic=1761624576\r\nClearFirst=0\r\n\r\n"
            "[Line]\r\nUsed=1\r\nPlane=0\r\nSymmetry=2 5 2 8 10\r\n\r\n[Tail]\r\n\r\n"
            "[Plane #1]\r\nUsed=1\r\nPalettePath=\x81\\*.PAL\r\n");
  ASSERT_EQ(WritePrivateProfileString("Tail", nullptr, nullptr, file()), 1);
  EXPECT_EQ(Read("Tail", "X"), "DEF");
  EXPECT_EQ(Read("Plane #1", "PalettePath"), "\x81\\*.PAL");
}

TEST_F(ProfileTest, CreatesTheFile) {
  ASSERT_FALSE(fs::exists(path_));
  ASSERT_EQ(WritePrivateProfileString("Header", "Magic", "1761624576", file()), 1);
  EXPECT_EQ(test::ReadFile(path_), "[Header]\r\nMagic=1761624576\r\n");
  // The writer makes a missing file but not a missing directory, and reports 0.
  EXPECT_EQ(WritePrivateProfileString("Header", "Magic", "1", (dir_ / "no" / "x.VLM").c_str()), 0);
}

// What the writer stores reads back identically, whatever bytes the values hold.
TEST_F(ProfileTest, WhatIsWrittenReadsBack) {
  // Values that look like a section header, a comment or another key must survive because they
  // follow the first '='. The 259 letters are the longest value that fits Read's 260-byte buffer
  // with its terminator.
  std::vector<std::string> values = {
      "plain",      "a=b=c",       "[D] Line",           "; not a comment", "\x80\\Images\\x.BMP",
      "\"quoted\"", "tab\tinside", std::string(259, 'p')};
  std::vector<std::string> lines;
  for (size_t i = 0; i < values.size(); ++i) lines.push_back(std::to_string(i) + "=" + values[i]);
  ASSERT_EQ(WritePrivateProfileSection("Sequencer", lines, file()), 1);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(Read("Sequencer", std::to_string(i).c_str()), values[i]);
    ASSERT_EQ(
        WritePrivateProfileString("Single", std::to_string(i).c_str(), values[i].c_str(), file()),
        1);
    EXPECT_EQ(Read("Single", std::to_string(i).c_str()), values[i]);
  }
  // Line breaks cannot stand in a line: they become blanks and inject nothing.
  ASSERT_EQ(WritePrivateProfileString("S", "K", "a\r\n[Header]\nClearFirst=1", file()), 1);
  // Each break character becomes one blank, so "\r\n" leaves two blanks and the later "\n" one.
  EXPECT_EQ(Read("S", "K"), "a  [Header] ClearFirst=1");
  EXPECT_EQ(Read("Header", "ClearFirst"), "DEF");
}

// A display saved the way the display writer does it: header keys one by one, then one
// section per module, then read back.
TEST_F(ProfileTest, WritesADisplayAsTheDisplayWriterDoes) {
  ASSERT_EQ(WritePrivateProfileString("Header", "Magic", "1761624576", file()), 1);
  ASSERT_EQ(WritePrivateProfileString("Header", "ClearFirst", "1", file()), 1);
  ASSERT_EQ(
      WritePrivateProfileSection("Line", {"Used=1", "Plane=0", "Symmetry=2 5 2 8 10"}, file()), 1);
  ASSERT_EQ(
      WritePrivateProfileSection(
          "Plane #1", {"Used=1", "PalettePath=\x81\\*.PAL", "Duration=0 30 0 600 10"}, file()),
      1);
  EXPECT_EQ(test::ReadFile(path_),
            "[Header]\r\nMagic=1761624576\r\nClearFirst=1\r\n\r\n"
            "[Line]\r\nUsed=1\r\nPlane=0\r\nSymmetry=2 5 2 8 10\r\n\r\n"
            "[Plane #1]\r\nUsed=1\r\nPalettePath=\x81\\*.PAL\r\nDuration=0 30 0 600 10\r\n");
  ProfileFile profile;
  ASSERT_TRUE(profile.Load(file()));
  EXPECT_EQ(profile.GetInt("header", "clearfirst", 0), 1);
  EXPECT_EQ(profile.GetInt("Line", "Used", 0), 1);
  EXPECT_EQ(profile.GetInt("Line1", "Used", 0), 0) << "a missing section ends the list";
  char path[260];
  profile.GetString("Plane #1", "PalettePath", "", path, sizeof path);
  EXPECT_STREQ(path, "\x81\\*.PAL");
  // Saving again replaces the module's lines and keeps the rest.
  ASSERT_EQ(WritePrivateProfileSection("LINE", {"Used=1", "Plane=1"}, file()), 1);
  // A loaded profile doesn't follow later writes to the file, so it must be loaded again; the new
  // content replaces the old, as the three sections below show.
  ASSERT_TRUE(profile.Load(file()));
  EXPECT_EQ(profile.Keys("Line"), (std::vector<std::string>{"Used", "Plane"}));
  EXPECT_EQ(profile.Sections(), (std::vector<std::string>{"Header", "Line", "Plane #1"}));
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // The value alone is 2 MiB, more than the reader accepts. Reads then give the default, and
  // writes must refuse, since rewriting from an unread file would lose its content.
  const std::string huge = "[S]\r\nK=" + std::string(1 << 21, 'v') + "\r\n";
  Write(huge);
  EXPECT_EQ(Read("S", "K"), "DEF");
  EXPECT_EQ(WritePrivateProfileString("S", "K", "1", file()), 0);
  EXPECT_EQ(WritePrivateProfileSection("S", {"K=1"}, file()), 0);
  EXPECT_EQ(test::ReadFile(path_), huge);
}

TEST_F(ProfileTest, OverlongLinesAndSectionsAreSafe) {
  // About 600,000 bytes in all, a size that still loads. Finding K in [B] afterwards shows that
  // the long lines were not split into pieces that upset the parsing.
  std::string text = "[" + std::string(100000, 'S') + "]\n" + std::string(200000, 'k') + "=" +
                     std::string(300000, 'v') + "\n[B]\nK=1\n";
  Write(text);
  EXPECT_EQ(Read(std::string(100000, 'S').c_str(), std::string(200000, 'k').c_str(), "", 128),
            std::string(127, 'v'));
  EXPECT_EQ(GetPrivateProfileInt("B", "K", 0, file()), 1);
}

}  // namespace
}  // namespace velmo
