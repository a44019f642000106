// velmo settings end to end: values of each type set, shown and removed through the
// program, what the settings reader makes of them, bad input, and a damaged store file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/registry_settings.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Puts the "settings" word in front of the arguments and returns the raw result, so a test can
// check a failing status and the error text as well as the output.
test::RunResult Settings(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"settings"};
  all.insert(all.end(), args.begin(), args.end());
  return test::RunVelmo(all);
}

// For commands that must succeed: a non-zero status is recorded as a failure, yet the output is
// still returned and the test goes on.
std::string Out(const std::vector<std::string>& args) {
  test::RunResult r = Settings(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// All cases share one store, so each needs its own name. The list is read once after the last set,
// which also shows that later sets leave earlier values alone.
TEST(SettingsCommand, SetsShowsAndRemovesTypedValues) {
  test::IsolatedEnv env;
  struct Case {
    std::vector<std::string> set;  // NAME VALUE
    std::string get;               // what get prints
    std::string listed;            // the list line
  };
  // A prefix (dword:, string: or hex:) picks the type. Without one, 42 under a new name becomes a
  // dword, while PreviewPos takes bare hex bytes. Dwords are shown signed: -20 is stored as 2^32 -
  // 20 = 0xffffffec.
  const Case cases[] = {
      {{"Detail", "dword:300"}, "300", "Detail = dword 300 (0x0000012c)"},
      {{"Speed", "0x1F"}, "31", "Speed = dword 31 (0x0000001f)"},
      {{"DurationMod", "-20"}, "-20", "DurationMod = dword -20 (0xffffffec)"},
      {{"TimeColor", "dword:0xFFFFFF"}, "16777215", "TimeColor = dword 16777215 (0x00ffffff)"},
      {{"Active", "[D] Line"}, "[D] Line", "Active = string \"[D] Line\""},
      {{"Quoted", "say \"hi\" \\o/"},
       "say \"hi\" \\o/",
       "Quoted = string \"say \\\"hi\\\" \\\\o/\""},
      {{"Numbered", "string:42"}, "42", "Numbered = string \"42\""},
      {{"NewNumber", "42"}, "42", "NewNumber = dword 42 (0x0000002a)"},
      {{"PreviewPos", "2c,00,00,00 01 02ff"},
       "2c,00,00,00,01,02,ff",
       "PreviewPos = binary 2c,00,00,00,01,02,ff"},
      {{"\\\\.\\Display1", "hex:9c00"}, "9c,00", "\\\\.\\Display1 = binary 9c,00"},
  };
  for (const Case& c : cases) {
    test::RunResult r = Settings({"set", c.set[0], c.set[1]});
    EXPECT_EQ(r.status, 0) << c.set[0] << ": " << r.err;
    EXPECT_EQ(Out({"get", c.set[0]}), c.get + "\n") << c.set[0];
  }
  std::string list = Out({"list"});
  for (const Case& c : cases) EXPECT_NE(list.find(c.listed + "\n"), std::string::npos) << c.listed;
  // The first run made the folder values; names match without regard to case.
  EXPECT_NE(list.find("VelmoSav = string \"" + (env.dataHome() / "velmo" / "Settings").string()),
            std::string::npos)
      << list;
  EXPECT_EQ(Out({"get", "DETAIL"}), "300\n");
  // A value keeps the type it has when none is given.
  EXPECT_EQ(Settings({"set", "Numbered", "43"}).status, 0);
  EXPECT_NE(Out({"list"}).find("Numbered = string \"43\""), std::string::npos);

  EXPECT_EQ(Settings({"unset", "Detail"}).status, 0);
  test::RunResult gone = Settings({"get", "Detail"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("no value named \"Detail\""), std::string::npos) << gone.err;
}

// What the command stores is what the settings reader reads, with its rules.
TEST(SettingsCommand, TheReaderSeesWhatWasSet) {
  test::IsolatedEnv env;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"Priority", "128"}, {"Detail", "300"}, {"PrimaryOnly", "1"}, {"HomingRate", "1000"}})
    ASSERT_EQ(Settings({"set", name, value}).status, 0) << name;
  Context ctx;
  // Two monitors are reported whatever the machine has, so the result doesn't depend on its
  // screens.
  ctx.services.monitorCount = [](const Engine&) { return 2; };
  ctx.commandLine = {"velmo", "/s"};
  SetStartupValues(ctx);
  // The set commands above have already created the key, so startup finds it there.
  EXPECT_EQ(ctx.registry.programKeyExisted, 1);
  ReadRegistrySettings(ctx);
  // The stored 128 is not passed through: the reader turns it into 32, while the other three
  // values arrive as set.
  EXPECT_EQ(ctx.settings.priority, 32);
  EXPECT_EQ(ctx.settings.detail, 300);
  EXPECT_EQ(ctx.settings.primaryOnly, 1);
  EXPECT_EQ(ctx.settings.homingRate, 1000);
  // Only the command line changes. The store still holds PrimaryOnly = 1, but a /p run reads it as
  // 0.
  ctx.commandLine = {"velmo", "/p", "77"};
  ReadRegistrySettings(ctx);
  EXPECT_EQ(ctx.settings.primaryOnly, 0);
}

// Status 2 means the command itself was malformed; status 1 means it was well formed but named a
// value that isn't there.
TEST(SettingsCommand, BadInputGivesAMessageAndAnError) {
  test::IsolatedEnv env;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // The numeric limits are those of 32 bits: 99999999999 is above 4294967295, and 0x123456789 has
  // nine hex digits where eight fit. "2c,0" fails on its last byte, which has one digit instead of
  // two.
  const Case cases[] = {
      {{}, 2, "settings needs a command"},
      {{"frobnicate"}, 2, "unknown settings command"},
      {{"get"}, 2, "wrong number of arguments"},
      {{"set", "Detail"}, 2, "wrong number of arguments"},
      {{"set", "Detail", "abc"}, 2, "\"Detail\" takes a DWORD"},
      {{"set", "Detail", "dword:99999999999"}, 2, "takes a DWORD"},
      {{"set", "Detail", "0x123456789"}, 2, "takes a DWORD"},
      {{"set", "Other", "dword:"}, 2, "takes a DWORD"},
      {{"set", "PreviewPos", "2c,0"}, 2, "takes binary data"},
      {{"set", "Blob", "hex:zz"}, 2, "takes binary data"},
      {{"set", "", "1"}, 2, "cannot be empty"},
      {{"get", "Missing"}, 1, "no value named \"Missing\""},
      {{"unset", "Missing"}, 1, "no value named \"Missing\""},
  };
  for (const Case& c : cases) {
    test::RunResult r = Settings(c.args);
    // The first case has no arguments, so args[0] may not be read for its label.
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_NE(Settings({}).err.find("Usage: velmo settings"), std::string::npos);
  EXPECT_EQ(Settings({"get", "Detail"}).status, 1) << "bad sets stored nothing";
}

// A damaged store file is reported with its path and line, kept on disk under a new name,
// and the command goes on with fresh settings.
TEST(SettingsCommand, DamagedStoreIsReportedAndKept) {
  test::IsolatedEnv env;
  // A valid set first creates the store file that is damaged below.
  ASSERT_EQ(Settings({"set", "Detail", "300"}).status, 0);
  const fs::path file = env.configHome() / "velmo" / "user.reg";
  std::string text = test::ReadFile(file);
  text += "\"Broken\"=dword:not-hex\n";
  test::WriteFile(file, text);
  // The broken line is the last one and ends in a newline, so the newline count is its 1-based
  // number: five good lines plus this one give 6.
  const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n'));

  // This must be the first command after the damage, because the run that meets the bad file is
  // the one that reports and moves it.
  test::RunResult r = Settings({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(file.string() + ":" + std::to_string(line) + " is damaged"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("moved it aside to " + file.string() + ".damaged-"), std::string::npos)
      << r.err;
  std::vector<fs::path> aside;
  // The ending after "damaged-" isn't known here, so the folder is searched by prefix; rfind from
  // position 0 matches only at the start of a name.
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind("user.reg.damaged-", 0) == 0)
      aside.push_back(entry.path());
  // Stops the test unless exactly one file was set aside, since aside[0] is read next.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::ReadFile(aside[0]), text) << "the damaged file stays as it was";
  // The Detail line in the damaged file was intact, yet it isn't carried over: one bad line sets
  // the whole store aside.
  EXPECT_EQ(Settings({"get", "Detail"}).status, 1) << "started from fresh settings";
  EXPECT_EQ(Settings({"list"}).err, "") << "reported once";
}

}  // namespace
}  // namespace velmo
