// velmo palette show: the entries as read into a zeroed palette, and clear refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "raster/palette.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Runs the palette show command on files in a temporary folder and checks its status, output and
// error text. An accepted file must give one line per entry, with the index, the three colours and
// the flags; Lines splits that output, and a final newline adds no empty line. Refused files and
// bad arguments must leave the output empty and give their reason in the error text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PaletteCommandTest, ShowsSignedAndRawFiles) {
  test::IsolatedEnv env;
  test::TempDir dir;
  PlanePalette p{};
  // Doubled values wrap in a byte: entry 235 gets green 470 - 256 = 214.
  for (int i = 0; i < kPaletteEntries; ++i) p[i] = {uint8_t(i), uint8_t(2 * i), 7, uint8_t(i % 2)};
  ASSERT_EQ(WritePaletteFile((dir / "a.PAL").c_str(), p, kPaletteFileSignature), 1);
  test::RunResult r = test::RunVelmo({"palette", "show", (dir / "a.PAL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 236u);
  EXPECT_EQ(lines[0], "0 0 0 7 0");
  EXPECT_EQ(lines[101], "101 101 202 7 1");
  EXPECT_EQ(lines[235], "235 235 214 7 1");

  // A short signed file: the rest of the zeroed palette stays zero.
  std::string shortFile("\x00\x42\x00\x42\x08\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08", 16);
  // The 16 bytes are the signature, a count of 8 and two entries of four bytes, so entry 2 is the
  // first to keep its zeros.
  test::WriteFile(dir / "short.PAL", shortFile);
  r = test::RunVelmo({"palette", "show", (dir / "short.PAL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 236u);
  EXPECT_EQ(lines[1], "1 5 6 7 8");
  EXPECT_EQ(lines[2], "2 0 0 0 0");

  std::string raw(768, '\0');
  // Only red is set, at most 255 / 4 = 63; the reader multiplies by 4, so triple 253 shows as 63 *
  // 4 = 252.
  for (int j = 0; j < 256; ++j) raw[3 * j] = static_cast<char>(j / 4);
  test::WriteFile(dir / "raw.pal", raw);
  r = test::RunVelmo({"palette", "show", (dir / "raw.pal").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 236u);
  EXPECT_EQ(lines[235], "235 252 0 0 1");  // triple 253
}

TEST(PaletteCommandTest, RefusesWithAMessage) {
  test::IsolatedEnv env;
  test::TempDir dir;
  test::WriteFile(dir / "769.PAL", std::string(769, 'x'));
  // Status 1 stands for a file that was refused, status 2 for a wrong command line.
  struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"palette", "show", (dir / "769.PAL").string()}, 1, "not a palette file"},
      {{"palette", "show", (dir / "none.PAL").string()}, 1, "cannot open"},
      {{"palette", "show", dir.path().string()}, 1, "cannot open"},
      {{"palette", "show"}, 2, "usage: velmo palette show FILE"},
      {{"palette", "list", "x"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    test::RunResult r = test::RunVelmo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace velmo
