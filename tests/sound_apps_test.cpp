// Finding and starting the analyser: the Sound page's status texts, the registered version
// and path, starting it by hand and by "AutoRun" (capture only for a full-screen run), and
// its installer.
#include "soundapps/sound_apps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "displays/context.h"
#include "engine/sound_block.h"
#include "support/child_process.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::IsolatedEnv;

// Follows the analyser from its registration to a running process, using settings and files inside
// an isolated environment. SetVersion and FakeAnalyser write the registered values that the status
// and launch functions read back through the same store. The fake program proves a launch by
// leaving its arguments in a file, which Ran waits for. That file is not removed between launches,
// so a test that looks for its absence must do so before a launch succeeds.
class SoundAppsTest : public ::testing::Test {
 protected:
  void SetVersion(uint32_t v) {
    ASSERT_EQ(store.SetValue(RegistryRoot::CurrentUser, kAnalyserKey, "StructVer", kRegDword, &v, 4,
                             true),
              kRegOk);
  }
  // A stand-in analyser that writes its arguments to a file and ends.
  fs::path FakeAnalyser() {
    const fs::path script = env.root() / "fake-analyser";
    // The script writes to a temporary name and then renames it, so once args exists it is
    // complete and Ran cannot read half a line.
    test::WriteFile(script, "#!/bin/sh\necho \"$@\" > \"" + (env.root() / "args").string() +
                                ".tmp\"\nmv \"" + (env.root() / "args").string() + ".tmp\" \"" +
                                (env.root() / "args").string() + "\"\n");
    chmod(script.c_str(), 0755);
    std::string error;
    EXPECT_TRUE(RegisterAnalyser(store, script.string(), &error)) << error;
    return script;
  }
  bool Ran(std::string* args) {
    const fs::path p = env.root() / "args";
    if (!test::WaitUntil(5000, [&] { return fs::exists(p); })) return false;
    *args = test::ReadFile(p);
    return true;
  }
  // Members are built in order and destroyed in reverse: the environment is in place before the
  // store is built and outlives it.
  IsolatedEnv env;
  SettingsStore store;
};

TEST_F(SoundAppsTest, StatusTextFollowsInstallationVersionAndActivity) {
  EXPECT_EQ(SoundStatusText(store, true),
            "Sonivar has not been installed -- sound synchronization is unavaliable!");
  EXPECT_EQ(WinAmpPluginInstalled(store), 0);
  struct Case {
    uint32_t version;
    bool running;
    std::string text;
  } cases[] = {
      {13, true,
       "A version of Sonivar is installed that is not compatible with this version of The "
       "Velmaric Screen Saver.  Please download the latest versions of both packages from "
       "Orbicant at " +
           std::string(kMakerWebAddress) + "."},
      {0x1000E, false, "Sonivar must be running in order for sound synchronization to function."},
      {14, true,
       "The present versions of The Velmaric Screen Saver and Sonivar will function together to "
       "provide sound synchronization."},
  };
  for (const Case& c : cases) {
    SetVersion(c.version);
    // Only the low 16 bits count: 0x1000E gives 14, so that case passes the version check and
    // reaches the text about running. The case of 13 shows that a wrong version wins over a
    // running analyser.
    EXPECT_EQ(AnalyserVersion(store), c.version & 0xFFFF);
    EXPECT_EQ(SoundStatusText(store, c.running), c.text) << c.version;
  }
}

TEST_F(SoundAppsTest, RunningMeansAnActiveBlockWhoseAnalyserLives) {
  EXPECT_FALSE(AnalyserRunning());  // no block at all
  SoundBlockView view;
  std::string error;
  ASSERT_TRUE(OpenSoundBlock(view, &error)) << error;
  // Opening creates a zeroed block, so the block's existence alone must not count as a running
  // analyser.
  EXPECT_FALSE(AnalyserRunning());
  view.get()->soundActive = 1;  // an analyser that knows nothing of the lock is trusted
  EXPECT_TRUE(AnalyserRunning());
}

TEST_F(SoundAppsTest, LaunchRunsTheRegisteredProgramWithoutAShell) {
  std::string error;
  EXPECT_FALSE(LaunchAnalyser(store, false, true, &error));
  EXPECT_EQ(error, "no analyser is registered");
  FakeAnalyser();
  ASSERT_TRUE(LaunchAnalyser(store, false, false, &error)) << error;
  std::string args;
  ASSERT_TRUE(Ran(&args));
  // echo without arguments writes just a line end, so this means an empty argument list.
  EXPECT_EQ(args, "\n");
  // A relative path is never run.
  ASSERT_TRUE(RegisterAnalyser(store, "fake-analyser; touch x", &error));
  // Registering such a string succeeded above; the refusal has to come at launch.
  EXPECT_FALSE(LaunchAnalyser(store, false, true, &error));
}

TEST_F(SoundAppsTest, AutoRunStartsCaptureForAFullScreenRunOnly) {
  FakeAnalyser();
  Context ctx;
  ctx.settings.autoRun = 1;
  EXPECT_FALSE(StartAnalyserForSaverRun(ctx, false));  // a preview
  EXPECT_FALSE(fs::exists(env.root() / "args"));
  ctx.settings.autoRun = 0;
  EXPECT_FALSE(StartAnalyserForSaverRun(ctx, true));
  ctx.settings.autoRun = 1;
  ASSERT_TRUE(StartAnalyserForSaverRun(ctx, true));
  std::string args;
  ASSERT_TRUE(Ran(&args));
  EXPECT_EQ(args, "/PPLAY\n");
}

TEST_F(SoundAppsTest, InstallCopiesAndRegistersTheAnalyserAndClearsQuit) {
  SoundBlockView view;
  std::string error;
  ASSERT_TRUE(OpenSoundBlock(view, &error)) << error;
  view.get()->quitRequest = 1;
  const fs::path folder = env.root() / "programs" / "Sonivar";
  ASSERT_TRUE(InstallAnalyser(true, false, folder.string(),
                              fs::path(VELMO_SONIVAR).parent_path().string(), &error))
      << error;
  const uint32_t quit = view.get()->quitRequest;
  EXPECT_EQ(quit, 0u);
  EXPECT_TRUE(fs::exists(folder / "sonivar"));
  // InstallAnalyser is not given the store, so finding the path here shows that it wrote to the
  // settings this store reads.
  EXPECT_EQ(AnalyserPath(store), (folder / "sonivar").string());
  EXPECT_EQ(AnalyserVersion(store), 14u);
  EXPECT_EQ(OfferedAnalyserFolder(store, "/opt"), folder.string());
  // env.root() has no analyser directly inside it, so there is nothing to copy.
  EXPECT_FALSE(InstallAnalyser(false, false, folder.string(), env.root().string(), &error));
}

TEST_F(SoundAppsTest, OfferedFolderFallsBackToTheProgramFiles) {
  EXPECT_EQ(OfferedAnalyserFolder(store, "/opt/programs"), "/opt/programs/Sonivar");
}

}  // namespace
}  // namespace velmo
