// velmo image: info reports every file of the BMP test suite clearly (what it holds, or why it
// cannot be read, with a non-zero status), and grey writes the grey raster as a BMP file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/bmp.h"
#include "raster/raster_helpers.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// VELMO_TESTDATA_DIR has to be defined by the build as a string; wrapping it in a path first is
// what lets the slash operator join the folder name.
fs::path SuiteDir() {
  return fs::path(VELMO_TESTDATA_DIR) / "bmpsuite";
}

TEST(ImageCommandTest, InfoReportsEveryFileOfTheSuite) {
  test::IsolatedEnv env;
  fs::path suite = SuiteDir();
  // Stops here with the path in the message when the suite is absent; otherwise directory_iterator
  // would throw on the missing folder.
  ASSERT_TRUE(fs::is_directory(suite)) << suite;
  int files = 0;
  for (const char* folder : {"g", "q", "b"}) {
    for (const auto& entry : fs::directory_iterator(suite / folder)) {
      test::RunResult r = test::RunVelmo({"image", "info", entry.path().string()});
      std::string name = std::string(folder) + "/" + entry.path().filename().string();
      // Any other status, such as 2 for a bad command, ends the test at the first such file,
      // because the branches below only know these two outcomes.
      ASSERT_TRUE(r.status == 0 || r.status == 1) << name << " status " << r.status;
      if (r.status == 0) {
        EXPECT_NE(r.out.find("size: "), std::string::npos) << name;
        EXPECT_NE(r.out.find("loaded bits: "), std::string::npos) << name;
      } else {
        EXPECT_NE(r.err.find("cannot be read: "), std::string::npos) << name;
      }
      // Files in "g" must load; those in "q" and "b" may load or be refused, as long as the report
      // matches the status.
      if (folder[0] == 'g') {
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      }
      ++files;
    }
  }
  // Empty folders would pass every check in the loop, so at least 81 files must have been visited.
  EXPECT_GT(files, 80);
}

TEST(ImageCommandTest, InfoDetails) {
  test::IsolatedEnv env;
  fs::path suite = SuiteDir();
  ASSERT_TRUE(fs::is_directory(suite)) << suite;
  test::RunResult r = test::RunVelmo({"image", "info", (suite / "g/pal4rle.bmp").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("stored: 127 x 64, 4 bits, compression RLE4, 12 colours"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("size: 127 x 64"), std::string::npos);
  r = test::RunVelmo({"image", "info", (suite / "b/reallybig.bmp").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("picture larger than"), std::string::npos) << r.err;
  r = test::RunVelmo({"image", "info", "/no/such/file.bmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
  // A JPEG is no BMP, so this covers the path through an import filter, whose name the report must
  // show.
  r = test::RunVelmo(
      {"image", "info", (fs::path(VELMO_SOURCE_DIR) / "tests/data/images/rgb.jpg").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("libjpeg-turbo"), std::string::npos) << r.out;
  // An unknown subcommand gives 2, which keeps it apart from the 1 of an unreadable picture.
  r = test::RunVelmo({"image", "frobnicate"});
  EXPECT_EQ(r.status, 2);
}

// Folders and pipes are refused at once (a pipe is never opened, so nothing waits on it).
TEST(ImageCommandTest, FoldersAndPipesAreNotPictures) {
  test::IsolatedEnv env;
  test::TempDir dir;
  fs::path pipe = dir / "pipe.bmp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The folder carries a picture extension, so its name alone cannot be the reason for the
  // refusal.
  fs::create_directories(dir / "folder.png");
  for (fs::path p : {pipe, dir / "folder.png"}) {
    test::RunResult r = test::RunVelmo({"image", "info", p.string()});
    EXPECT_EQ(r.status, 1) << p;
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
    r = test::RunVelmo({"image", "grey", p.string(), (dir / "out.bmp").string()});
    EXPECT_EQ(r.status, 1) << p;
  }
}

TEST(ImageCommandTest, GreyWritesTheGreyRaster) {
  test::IsolatedEnv env;
  test::TempDir dir;
  fs::path out = dir / "grey.bmp";
  test::RunResult r = test::RunVelmo(
      {"image", "grey", (fs::path(VELMO_SOURCE_DIR) / "tests/data/images/rgb.png").string(),
       out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  DibPtr grey = ReadBmpFile(out.c_str());
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->bitCount(), 8);
  EXPECT_EQ(grey->width(), 4);
  // Row 0 at the top: red (255 + 0 + 0) / 3 = 85, white 255; row 2: (30 + 20 + 10) / 3 = 20.
  const uint8_t* top = grey->Row(grey->rows() - 1);
  EXPECT_EQ(top[0], 85);
  EXPECT_EQ(top[3], 255);
  // Row(0) is the bottom of the picture: with 3 rows, the top is Row(2) and picture row 2 is
  // Row(0).
  EXPECT_EQ(grey->Row(0)[1], 20);

  // An unreadable picture: the black 20 x 20 fallback is written and the status says so.
  test::WriteFile(dir / "bad.bmp", "BM nonsense");
  // Writes over the 4 pixel wide result from above, so the width of 20 checked below also proves
  // that the file was replaced.
  r = test::RunVelmo({"image", "grey", (dir / "bad.bmp").string(), out.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("fallback"), std::string::npos) << r.err;
  DibPtr fallback = ReadBmpFile(out.c_str());
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->width(), 20);
}

}  // namespace
}  // namespace velmo
