// Plug-In modules: loading a library's exports, the missing-export report, the crash guard,
// the editor's list of libraries, and renders of the sample plug-ins end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/plugin_loader.h"
#include "engine/module_record.h"
#include "include/velmo/plugin.h"
#include "platform/text.h"
#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

// Members are built in order, so env exists before ctx and outlives it.
class PlugInLoadTest : public ::testing::Test {
 protected:
  PlugInLoadTest() { CopyText(ctx.folders.plugins, VELMO_TRIAL_PLUGIN_DIR); }

  // Adds a new record on every call and returns it even when loading fails, so a test can inspect
  // what a failed load left behind. The reason text is copied out only when the caller passes a
  // string.
  ModuleRecord* Load(const char* library, bool expect, std::string* error = nullptr) {
    ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
    CopyText(r->pluginPath, library);
    std::string why;
    EXPECT_EQ(LoadPlugIn(ctx, r, &why), expect) << library << ": " << why;
    if (error != nullptr) *error = why;
    return r;
  }

  IsolatedEnv env;
  Context ctx;
};

TEST_F(PlugInLoadTest, ALibraryWithoutDoAboutLoadsWithStrengthInSlotNine) {
  ModuleRecord* r = Load("trial_plain.so", true);
  EXPECT_TRUE(r->ops.Complete());
  // DoAbout is optional: its entry stays null while the record still counts as complete.
  EXPECT_EQ(r->ops.about, nullptr);
  const ControlTable& c = r->controls;
  EXPECT_EQ(c.used[0], 1);
  EXPECT_STREQ(c.name[0], "Bar");
  // The trial plug-in defines only Bar, in slot 0. Strength and its range of -10 to 10 are
  // therefore added by the loading side.
  EXPECT_EQ(c.used[kSlotStrength], 1);
  EXPECT_STREQ(c.name[kSlotStrength], "Strength");
  EXPECT_EQ(c.min[kSlotStrength], -10);
  EXPECT_EQ(c.max[kSlotStrength], 10);
  EXPECT_EQ(c.defaultValue[kSlotStrength], 1);
}

TEST_F(PlugInLoadTest, MissingDoCloseIsReportedOnlyWhereAReportIsAsked) {
  // No report callback is set yet, so the failure shows only in the return value and the error
  // text.
  std::string error;
  Load("trial_no_close.so", false, &error);  // the saver: silent
  EXPECT_NE(error.find("'DoClose'"), std::string::npos) << error;

  std::vector<std::string> shown;
  // The callback holds shown by reference, so no load may run through this context after the test
  // body ends.
  SetMissingExportReport(ctx, [&](const std::string& caption, const std::string& text) {
    shown.push_back(caption + "|" + text);
  });
  ModuleRecord* r = Load("trial_no_close.so", false);
  // Exactly one report: the first load, made before the callback was set, is not delivered late.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Invalid Plug-In Module|This plug-in module does not export a required entry "
            "point.\n\nPlease inform the developer of this plug-in module that the 'DoClose' "
            "entry point has not been properly exported.");
  EXPECT_FALSE(r->ops.Complete());
}

TEST_F(PlugInLoadTest, FailedLoadsAreFailuresWithAReason) {
  struct Case {
    const char* library;
    const char* reason;
  };
  // The first library writes through a null pointer while defining its controls, and the guard
  // must turn that into an ordinary failure naming the export. The third names a library that
  // loads by its bare file name, so it is the path in front that gets it refused.
  for (const Case& c : {Case{"trial_crash_define.so", "crashed in DoPreInitializeControls"},
                        Case{"absent.so", "could not be loaded"},
                        Case{"../trial-plugins/trial_plain.so", "not a file name inside"},
                        Case{"", "names no library"}}) {
    std::string error;
    ModuleRecord* r = Load(c.library, false, &error);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.library << ": " << error;
    EXPECT_FALSE(r->ops.Complete()) << c.library;
  }
}

TEST_F(PlugInLoadTest, TwoRecordsOfOneLibraryEachKeepTheirOwnReference) {
  ModuleRecord* first = Load("trial_plain.so", true);
  ModuleRecord* second = Load("trial_plain.so", true);
  char name[kNameSize];
  // RemoveModule destroys the record that holds this name, so it is given a copy that outlives the
  // record.
  CopyText(name, first->name);
  RemoveModule(ctx, name);  // destroys the record and closes its reference
  EXPECT_TRUE(second->pluginLibrary);
  // Runs code inside the library. Had the removal unloaded it for both records, this call would
  // jump into unmapped memory.
  EXPECT_EQ(second->ops.defineControls(second), 1);
}

TEST(PlugInCallbacks, PaletteColourSelectsAnIndex) {
  EXPECT_EQ(PaletteIndexColour(5), 0x10FF0005u);
  // Only the low 16 bits select the index: 0x12345 becomes 0x2345 under the fixed 0x10FF prefix.
  EXPECT_EQ(PaletteIndexColour(0x12345), 0x10FF2345u);
}

TEST(PlugInMenu, ListsEveryLibraryOfTheFolderFromCommand301) {
  IsolatedEnv env;
  Context ctx;
  CopyText(ctx.folders.plugins, VELMO_PLUGIN_DIR);
  const std::vector<PlugInMenuItem> items = FillPlugInMenu(ctx);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].command, 301);
  EXPECT_EQ(items[1].command, 302);
  std::vector<std::string> names{items[0].fileName, items[1].fileName};
  // Commands follow the position in the list, but which library comes first is left open, so the
  // names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bloom.so", "lissajous.so"}));
}

TEST_F(PlugInLoadTest, CallbacksWithoutAModuleSeeTheEngineOfTheRunningCall) {
  ModuleRecord* r = Load("trial_plain.so", true);
  // Points into the plug-in's own data, so it is valid only while the record keeps the library
  // loaded.
  const auto* seen = static_cast<const int32_t*>(r->pluginLibrary.Symbol("trialSeen"));
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(r->ops.allocate(r), 0);
  struct Case {
    bool open;
    int32_t running;
    int32_t isRunning, width, height;  // what the plug-in sees
  };
  // A closed output reports 0 by 0 although 96 by 64 is set, and the running flag passes through
  // whether the output is open or not.
  for (const Case& c :
       {Case{false, 1, 1, 0, 0}, Case{true, 1, 1, 96, 64}, Case{true, 0, 0, 96, 64}}) {
    ctx.output.open = c.open;
    ctx.output.width = 96;
    ctx.output.height = 64;
    ctx.running.store(c.running);
    // The plug-in stores what the callbacks returned before it checks its canvas, so seen is
    // filled even though nothing is drawn.
    EXPECT_EQ(r->ops.draw(r), VELMO_NOTHING_DRAWN) << "no plane surface was made";
    EXPECT_EQ(seen[0], c.isRunning) << "open " << c.open << ", running " << c.running;
    EXPECT_EQ(seen[1], c.width) << "open " << c.open;
    EXPECT_EQ(seen[2], c.height) << "open " << c.open;
  }
  ctx.output.open = false;
  r->ops.free(r);
}

// Renders through the program with "PlugInDir" pointing at `folder`.
class PlugInRenderTest : public ::testing::Test {
 protected:
  fs::path Settings() const { return env.dataHome() / "velmo" / "Settings"; }
  // The folder is stored by a separate run of the program, so it must be set before Render starts
  // another one that reads it.
  void UsePlugInFolder(const std::string& folder) {
    ASSERT_EQ(RunVelmo({"settings", "set", "PlugInDir", folder}).status, 0);
  }
  // The fixed seed keeps runs comparable. The out path is a folder for a series of frames or a
  // .png name for a single picture.
  RunResult Render(const std::string& display, const fs::path& out, int frames) {
    return RunVelmo({"render", display, "--size", "160x120", "--frames", std::to_string(frames),
                     "--seed", "7", "--out", out.string()});
  }
  static int64_t LitPixels(const RgbPicture& p) {
    int64_t lit = 0;
    // The mask drops the top byte, so a pixel counts as lit only when one of its colour bytes is
    // not zero.
    for (uint32_t px : p.pixels) lit += (px & 0xFFFFFFu) != 0;
    return lit;
  }
  IsolatedEnv env;
};

TEST_F(PlugInRenderTest, EachSamplePlugInDrawsALitChangingPicture) {
  UsePlugInFolder(VELMO_PLUGIN_DIR);
  for (const char* display : {"Lissajous Ribbons", "Bloom"}) {
    // copy_file creates no directories, so the Settings folder must exist by this point.
    fs::copy_file(fs::path(VELMO_SOURCE_DIR) / "examples/plugins" / (std::string(display) + ".VLM"),
                  Settings() / (std::string(display) + ".VLM"),
                  fs::copy_options::overwrite_existing);
    const fs::path out = env.root() / display;
    RunResult r = Render(display, out, 12);
    ASSERT_EQ(r.status, 0) << display << ": " << r.err;
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(out)) frames.push_back(e.path());
    // Directory order is unspecified; sorting by file name restores the frame order.
    std::sort(frames.begin(), frames.end());
    ASSERT_GE(frames.size(), 2u) << display;
    const RgbPicture early = ReadPngPicture(frames[frames.size() / 2].string());
    const RgbPicture last = ReadPngPicture(frames.back().string());
    ASSERT_GT(last.width, 0) << display;
    // At least 2 percent of the picture must be lit: more than 384 of 19,200 pixels.
    EXPECT_GT(LitPixels(last), 160 * 120 / 50) << display;
    EXPECT_NE(early.pixels, last.pixels) << display;
  }
}

TEST_F(PlugInRenderTest, ACrashInDrawEndsTheRenderWithTheReportAndKeepsTheStore) {
  UsePlugInFolder(VELMO_TRIAL_PLUGIN_DIR);
  // The library named here crashes on its third frame, well within the 20 requested, so the fault
  // happens in the middle of the render.
  WriteFile(
      Settings() / "Faulty.VLM",
      "[Header]\r\nMagic=1761624576\r\n[Plug-In]\r\nUsed=1\r\nPluginPath=trial_crash_draw.so\r\n");
  RunResult r = Render("Faulty", env.root() / "faulty.png", 20);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("render ended by a fault"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Ex: 3221225477"), std::string::npos) << r.err;  // access violation
  // A new process reads the report back, so the failing render must have saved it before it ended.
  RunResult stored = RunVelmo({"settings", "get", "Exception"});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(stored.out.find("Ex: 3221225477"), std::string::npos) << stored.out;
  // The folder set before the crash must still be there: saving the report may not cost the other
  // settings.
  RunResult folder = RunVelmo({"settings", "get", "PlugInDir"});
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.out.find(VELMO_TRIAL_PLUGIN_DIR), std::string::npos) << folder.out;
}

}  // namespace
}  // namespace velmo::test
