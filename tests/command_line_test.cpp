// The command-line surface: help, version, run modes and subcommands not built yet.
#include <gtest/gtest.h>

#include "support/test_env.h"

namespace velmo {
namespace {

TEST(CommandLineTest, HelpAndVersion) {
  test::IsolatedEnv env;
  test::RunResult help = test::RunVelmo({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("render [DISPLAY]"), std::string::npos);
  test::RunResult version = test::RunVelmo({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with start position 0 can match only at the very beginning, so this checks that the
  // output starts with "velmo ".
  EXPECT_EQ(version.out.rfind("velmo ", 0), 0u);
}

TEST(CommandLineTest, BadArgumentsExitWithStatusTwo) {
  test::IsolatedEnv env;
  struct Case {
    std::vector<std::string> args;
    // A fragment looked for anywhere in the error output, so the text around it may change freely.
    // "/p" has no id at all, while "/pxyz" has one glued to the switch that is not a number.
    const char* message;
  } cases[] = {
      {{"/home/a.vlm"}, "unknown argument \"/home/a.vlm\""},
      {{"/p"}, "needs a window id"},
      {{"/pxyz"}, "not a window id"},
      {{"-window-id", "0xZZ"}, "not a window id"},
      {{"--frobnicate"}, "unknown argument"},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::RunVelmo(c.args);
    // EXPECT rather than ASSERT, so one failing argument does not hide the rest.
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(CommandLineTest, PasswordChangeIsNotApplicable) {
  test::IsolatedEnv env;
  test::RunResult r = test::RunVelmo({"/A"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("nothing to change"), std::string::npos);
}

}  // namespace
}  // namespace velmo
