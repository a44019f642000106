// velmo display list | show | save | import, end to end through the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

// Runs the velmo program as a child process and checks its exit status, its output and the files
// it leaves in the Settings folder. The isolated environment gives each test a fresh account, and
// display files are written straight into Settings or into a temporary folder. Several tests run
// the list command first, because that run fills the Settings folder with the default displays
// that later steps build on or try to overwrite.
class DisplayCommandTest : public ::testing::Test {
 protected:
  fs::path Settings() const { return env.dataHome() / "velmo" / "Settings"; }
  IsolatedEnv env;
  WithoutPresets defaultDisplaysOnly;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DisplayCommandTest, ListShowsTheDefaultDisplaysOfAFreshAccount) {
  RunResult r = RunVelmo({"display", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "[D] Audio\n[D] Bezier\n[D] Bitmap\n[D] Cyclic\n[D] Flow\n[D] Line\n[D] Pattern\n"
            "[D] Squiggle\n[D] Stain\n[D] Star\n[D] Vortex\n[D] Whip\n[R] Saved Sound Settings\n");
}

TEST_F(DisplayCommandTest, ShowPrintsHeaderThenModulesInDrawingOrder) {
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  // Random stands before Bitmap in the file on purpose, to tell file order from drawing order. The
  // byte 0x80 at the start of a path stands for the Images folder.
  WriteFile(Settings() / "Shown.VLM",
            std::string("[Header]\r\nClearFirst=1\r\n[Random]\r\nUsed=1\r\nPlane=1\r\n") +
                "Duration=3 20 1 1000 10\r\n[Bitmap]\r\nUsed=1\r\nBitmapPath=\x80\\a.bmp\r\n");
  RunResult r = RunVelmo({"display", "show", "Shown"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string images = (env.dataHome() / "velmo" / "Images").string();
  // rfind with position 0 matches at the very start, so this is a prefix check.
  EXPECT_EQ(r.out.rfind("ClearFirst = 1\n[Bitmap]\n  type Bitmap\n  plane 0\n", 0), 0u) << r.out;
  EXPECT_TRUE(Contains(r.out, "  bitmap " + images + "/a.bmp\n")) << r.out;
  // The file names no plane, yet loading supplies all three.
  EXPECT_TRUE(Contains(r.out, "[Plane #1]\n  type Plane\n  plane 0\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "[Plane #3]\n  type Plane\n  plane 2\n")) << r.out;
  // Loaded as the configuration sheet loads: the sound source 3 (Volume) stays.
  EXPECT_TRUE(Contains(r.out, "[Random]\n  type Random\n  plane 1\n")) << r.out;
  // The file has no line for this control, so its defaults are shown: source, value, low end, high
  // end and rate.
  EXPECT_TRUE(Contains(r.out, "  All/Sound Only = 0 2 1 2 10\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "  Duration = 3 20 1 1000 10\n")) << r.out;
  EXPECT_LT(r.out.find("[Bitmap]"), r.out.find("[Plane #1]"));
  EXPECT_LT(r.out.find("[Plane #3]"), r.out.find("[Random]"));

  WriteFile(Settings() / "Seq.VLM", "[Sequencer]\r\nUsed=1\r\nSeqItems=1\r\n0=[D] Line\r\n");
  // Show takes a path to a file as well as a display name.
  r = RunVelmo({"display", "show", (Settings() / "Seq.VLM").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The item has no 0A key, so it gets the defaults of 16 seconds and clear first on.
  EXPECT_EQ(r.out,
            "ClearFirst = 0\nSeqItems = 1\nOrderedPlay = 0\n0 = [D] Line\n0A = 16 1\n"
            "[Sequencer]\n  type Sequencer\n  plane 0\n");
}

TEST_F(DisplayCommandTest, AnExtensionInAnotherCaseIsTheSameDisplay) {
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  WriteFile(Settings() / "Lower.vlm", "[Header]\r\nClearFirst=1\r\n[Line]\r\nUsed=1\r\n");
  RunResult r = RunVelmo({"display", "show", "Lower"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "[Line]\n  type Line\n")) << r.out;
  EXPECT_TRUE(Contains(RunVelmo({"display", "list"}).out, "Lower\n"));
}

TEST_F(DisplayCommandTest, BadInputGivesAMessageAndAStatus) {
  // Status 2 means the command line itself is wrong, and usage is printed. Status 1 means a
  // well-formed command failed, and the message names what it failed on.
  struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {{{"display"}, 2, "usage"},
               {{"display", "show"}, 2, "usage"},
               {{"display", "frobnicate"}, 2, "usage"},
               {{"display", "show", "No Such Display"}, 1, "No Such Display"},
               {{"display", "save", "[D] Line"}, 2, "usage"},
               {{"display", "save", "[D] Line", "--to", "/no/such/folder"}, 1, "/no/such/folder"},
               {{"display", "import", "/no/such/file.vlm"}, 1, "/no/such/file.vlm"}};
  for (const auto& c : cases) {
    RunResult r = RunVelmo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
  // The plug-in path leaves its folder, so the display is refused with a message naming the key.
  WriteFile(Settings() / "Evil.VLM", "[Plug-In]\r\nUsed=1\r\nPluginPath=../../lib/x.so\r\n");
  RunResult r = RunVelmo({"display", "show", "Evil"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "PluginPath")) << r.err;
}

TEST_F(DisplayCommandTest, SaveExportsToAnotherFolder) {
  TempDir out;
  RunResult r =
      RunVelmo({"display", "save", "[D] Line", "--to", out.path().string(), "--name", "Exported?"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      ReadFile(out / "Exported_.VLM"),
      std::string("[Header]\r\nMagic=1761624576\r\nClearFirst=0\r\n\r\n[Line]\r\nUsed=1\r\n") +
          "Plane=0\r\n\r\n[Plane #1]\r\nUsed=1\r\nPalettePath=\x81\\*.PAL\r\n");
  // Exporting to another folder must not make the exported display the active one.
  RunResult list = RunVelmo({"settings", "get", "Active"});
  EXPECT_TRUE(Contains(list.out, "[R] Saved Sound Settings")) << list.out << list.err;
}

TEST_F(DisplayCommandTest, ImportAsksOnTheTerminalOrTakesYes) {
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  TempDir src;
  // The name differs from the default display's file in the case of the extension alone, so it
  // must count as the same display and raise the question.
  WriteFile(src / "[D] Line.vlm", "[Star]\r\nUsed=1\r\n");
  const std::string file = (src / "[D] Line.vlm").string();
  const std::string before = ReadFile(Settings() / "[D] Line.VLM");

  // The last argument is what the program reads as typed input. Declining gives status 1 and
  // leaves the old file byte for byte.
  RunResult r = RunVelmo({"display", "import", file}, {}, "n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "Settings by this name already exist!")) << r.err;
  EXPECT_TRUE(Contains(r.err, "This will overwrite your existing settings for \"[D] Line\""));
  EXPECT_EQ(ReadFile(Settings() / "[D] Line.VLM"), before);

  r = RunVelmo({"display", "import", file}, {}, "y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The import replaces the whole file with the source text; nothing of the old display is merged
  // in.
  EXPECT_EQ(ReadFile(Settings() / "[D] Line.VLM"), "[Star]\r\nUsed=1\r\n");

  WriteFile(src / "Fresh.VLM", "[Line]\r\nUsed=1\r\n");
  r = RunVelmo({"display", "import", (src / "Fresh.VLM").string(), "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Names sort by byte value: F comes before the opening bracket, so the user's display leads the
  // defaults.
  EXPECT_EQ(RunVelmo({"display", "list"}).out.rfind("Fresh\n[D] Audio\n", 0), 0u);
}

}  // namespace
}  // namespace velmo::test
