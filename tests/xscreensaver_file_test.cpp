// Setup's edits of ~/.xscreensaver and the uninstaller's undoing of them, on the file alone:
// whatever setup writes, setup and then uninstall give back the user's file byte for byte.
#include "setup/xscreensaver_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "setup/install_log.h"
#include "support/test_env.h"
#include "uninstall/removal.h"

namespace fs = std::filesystem;
using velmo::test::TempDir;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct RoundTrip {
  const char* name;
  const char* file;
  bool registered;  // false: setup refuses the file and leaves it alone
};

const RoundTrip kRoundTrips[] = {
    {"PlainValues", "mode:\t\trandom\nselected:\t2\nprograms:\t\tqix -root \\n\n", true},
    {"NoModeNoSelected", "timeout:\t0:10:00\nprograms:\t\tqix -root \\n\n", true},
    // "-" is a value like any other, not the log's word for an absent resource.
    {"DashValues", "programs:\t\tone\nselected:\t-\nmode:\t\t-\n", true},
    {"DashSelectedOnly", "programs:\t\tone\nselected:\t-\nmode:\t\ton\n", true},
    // Rewriting the first line of a continued value would make the lines after it resources.
    {"ContinuedMode", "mode:\t\\\\\nprograms:\t\tqix \\n\\\nmode: random\nx:\t1\n", false},
    {"ContinuedSelected", "selected:\t1\\\n2\nprograms:\t\tqix -root \\n\n", false},
};

class XscreensaverFileTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(XscreensaverFileTest, SetupThenUninstallGivesTheFileBack) {
  TempDir folder;
  const fs::path file = folder / ".xscreensaver";
  const std::string before = GetParam().file;
  Write(file, before);
  velmo::setup::InstallLog log;
  std::string reason;
  const bool registered =
      velmo::setup::RegisterHack(file, "/opt/velmo/bin/velmo -root", true, {}, log, &reason);
  ASSERT_EQ(registered, GetParam().registered) << reason;
  if (registered) {
    EXPECT_NE(Read(file).find("\"Velmo\""), std::string::npos);
    EXPECT_TRUE(std::regex_search(Read(file), std::regex("(^|\n)mode:\\s+one\n"))) << Read(file);
  } else {
    EXPECT_NE(reason.find("runs over several lines"), std::string::npos) << reason;
    EXPECT_EQ(Read(file), before);
  }
  ASSERT_TRUE(log.Save(folder / velmo::setup::kInstallLogName, &reason)) << reason;
  velmo::uninstall::RemoveInstallation(folder.path());
  EXPECT_EQ(Read(file), before);
}

INSTANTIATE_TEST_SUITE_P(Files, XscreensaverFileTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.name);
                         });

// Logs written before the presence field say "-" for a resource that was not there.
TEST(XscreensaverFileOlderLog, DashWithoutPresenceFieldMeansAbsent) {
  TempDir folder;
  const fs::path file = folder / ".xscreensaver";
  Write(file, "mode:\t\tone\nselected:\t3\nprograms:\t\tqix -root \\n\\\n  \"Velmo\"  v \\n\n");
  velmo::setup::InstallLog log;
  log.Add("xsprogram", {file.string(), "  \"Velmo\"  v \\n"});
  log.Add("xsmode", {file.string(), "random", "-"});
  std::string reason;
  ASSERT_TRUE(log.Save(folder / velmo::setup::kInstallLogName, &reason)) << reason;
  velmo::uninstall::RemoveInstallation(folder.path());
  EXPECT_EQ(Read(file), "mode:\t\trandom\nprograms:\t\tqix -root \\n\n");
}

}  // namespace
