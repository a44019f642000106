// The display store: default displays, the start-up display, captures and imports.
#include <gtest/gtest.h>

#include <algorithm>

#include "display_test_support.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"
#include "platform/file_lists.h"

namespace velmo::test {
namespace {

// Each test gets a new fixture, so the settings folder starts without displays and the tests judge
// the store by the files, settings and modules it leaves behind.
class DisplayStoreTest : public DisplayTest {
 protected:
  // Cutting four characters removes the extension in whatever case it was stored. The names keep
  // the order ListMatches gives, which the list comparisons below depend on.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FileMatch& m : ListMatches((SettingsFolder() / "*.VLM").string()))
      names.push_back(m.name.substr(0, m.name.size() - 4));
    return names;
  }
};

TEST_F(DisplayStoreTest, EmptySettingsFolderGetsTheDefaultDisplays) {
  ASSERT_EQ(CountDisplays(ctx), 0);
  LoadStartupDisplay(ctx);
  // Comparing whole lists also proves that no other display was written: twelve "[D]" files and
  // one "[R]" file.
  EXPECT_EQ(Names(), (std::vector<std::string>{
                         "[D] Audio", "[D] Bezier", "[D] Bitmap", "[D] Cyclic", "[D] Flow",
                         "[D] Line", "[D] Pattern", "[D] Squiggle", "[D] Stain", "[D] Star",
                         "[D] Vortex", "[D] Whip", "[R] Saved Sound Settings"}));
  EXPECT_EQ(ReadActiveDisplay(ctx), "[R] Saved Sound Settings");
  EXPECT_EQ(Count(ModuleType::Random), 1);
  // FileLines drops blank lines and line ends, so this fixes the sections, keys and their order
  // but not the spacing between them.
  EXPECT_EQ(FileLines(FileOf("[D] Line")),
            (std::vector<std::string>{"[Header]", "Magic=1761624576", "ClearFirst=0", "[Line]",
                                      "Used=1", "Plane=0"}));
  ASSERT_EQ(LoadDisplay(ctx, "[D] Vortex"), 1);
  EXPECT_EQ(Count(ModuleType::Vortex), 1);
}

TEST_F(DisplayStoreTest, ActiveDisplayLoadsAndAMissingOneFallsBack) {
  MakeDefaultDisplays(ctx);
  WriteActiveDisplay(ctx, "[D] Star");
  LoadStartupDisplay(ctx);
  EXPECT_EQ(Count(ModuleType::Star), 1);
  EXPECT_STREQ(ctx.displays.currentName, "[D] Star");

  // No file has this name. The fallback must also rewrite the setting, otherwise the missing name
  // would still be stored as the active display.
  WriteActiveDisplay(ctx, "Gone");
  LoadStartupDisplay(ctx);
  EXPECT_EQ(Count(ModuleType::Random), 1);
  EXPECT_EQ(ReadActiveDisplay(ctx), "[R] Saved Sound Settings");

  // Nothing loadable at all: a Random display is made anew.
  std::filesystem::remove(FileOf("[R] Saved Sound Settings"));
  // The Random module from the previous load has to go first, or the count at the end could be met
  // by the old module.
  FreeAllModules(ctx.lists);
  WriteActiveDisplay(ctx, "Gone");
  LoadStartupDisplay(ctx);
  // The checks come after both calls, so they hold for the pair and do not say which of the two
  // makes the module and writes the file.
  EnsureDrawableDisplay(ctx);
  EXPECT_EQ(Count(ModuleType::Random), 1);
  EXPECT_TRUE(std::filesystem::exists(FileOf("[R] Saved Sound Settings")));
}

TEST_F(DisplayStoreTest, CapturesAreNumberedFromZeroAndKeepActive) {
  for (int k = 0; k < 3; ++k) AddModule(ctx, ModuleType::Plane);
  ModuleRecord* live = AddModule(ctx, ModuleType::Random);
  live->controls.source[8] = 2;  // oscillating Duration
  live->controls.value[8] = 40;
  ctx.planeInUse[0] = 1;
  AddModule(ctx, ModuleType::Random);  // a second Random module: never captured
  WriteActiveDisplay(ctx, "Mine");
  // A pending request is set by hand so that the test can see that capturing clears it.
  ctx.Sound().captureDisplayRequest = 1;

  // The return value is the number used in the file name: 0 for "Capture #0", then 1 because that
  // name is taken.
  EXPECT_EQ(CaptureDisplay(ctx), 0);
  EXPECT_EQ(CaptureDisplay(ctx), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Capture #0", "Capture #1"}));
  // Saving a capture must not make it the display loaded at the next start.
  EXPECT_EQ(ReadActiveDisplay(ctx), "Mine");
  EXPECT_EQ(static_cast<uint32_t>(ctx.Sound().captureDisplayRequest), 0u);
  // The live lists are untouched.
  EXPECT_EQ(ctx.lists.Head(ModuleType::Random), live);
  EXPECT_EQ(live->controls.source[8], 2);
  EXPECT_EQ(Count(ModuleType::Plane), 3);

  std::vector<std::string> lines = FileLines(FileOf("Capture #0"));
  // std::count compares entire lines, so a longer heading that merely contains this text would not
  // be counted.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Random]"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Plane #1]"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[PlaneCol1]"), 1);
}

TEST_F(DisplayStoreTest, ImportAsksBeforeOverwriting) {
  TempDir outside;
  WriteFile(outside / "Show.vlm", "[Star]\r\nUsed=1\r\n");
  int asked = 0;
  // Refuses every overwrite and counts the questions. The name it is given has neither folder nor
  // extension.
  auto no = [&](const std::string& name) {
    ++asked;
    EXPECT_EQ(name, "Show");
    return false;
  };
  // Nothing called "Show" is stored yet, so the import goes ahead without a question, copies the
  // file byte for byte and loads it.
  EXPECT_EQ(ImportDisplayFile(ctx, (outside / "Show.vlm").string(), no), 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Count(ModuleType::Star), 1);
  EXPECT_EQ(ReadFile(FileOf("Show")), "[Star]\r\nUsed=1\r\n");

  // The outside file now differs from the stored one, so the stored text shows whether a copy took
  // place.
  WriteFile(outside / "Show.vlm", "[Line]\r\nUsed=1\r\n");
  // A refusal gives 0 and leaves the stored file as it was.
  EXPECT_EQ(ImportDisplayFile(ctx, (outside / "Show.vlm").string(), no), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFile(FileOf("Show")), "[Star]\r\nUsed=1\r\n");

  EXPECT_EQ(ImportDisplayFile(ctx, (outside / "Show.vlm").string(),
                              [](const std::string&) { return true; }),
            1);
  EXPECT_EQ(ReadFile(FileOf("Show")), "[Line]\r\nUsed=1\r\n");
  EXPECT_EQ(Count(ModuleType::Line), 1);
  EXPECT_EQ(ImportDisplayFile(ctx, (outside / "none.vlm").string(), no), 0);
  EXPECT_EQ(ImportQuestionText("Show"),
            "This will overwrite your existing settings for \"Show\"\n\nDo you wish to proceed?");
}

TEST_F(DisplayStoreTest, DeleteDisplayFileRefusesPathsAndMissingIsFine) {
  WriteDisplay("X", "[Star]\nUsed=1\n");
  // Leaves the file without write permission; deletion has to succeed all the same.
  std::filesystem::permissions(FileOf("X"), std::filesystem::perms::owner_read);
  EXPECT_EQ(DeleteDisplayFile(ctx, "X"), 1);
  EXPECT_FALSE(std::filesystem::exists(FileOf("X")));
  // A file that is already gone counts as deleted, so 0 in the next check means a refused name and
  // not a missing file.
  EXPECT_EQ(DeleteDisplayFile(ctx, "X"), 1);
  EXPECT_EQ(DeleteDisplayFile(ctx, "../X"), 0);
}

}  // namespace
}  // namespace velmo::test
