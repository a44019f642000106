// Installing and removing end to end, through the real programs in a temporary home:
// velmo-setup --unattended from a setup folder (the built programs and a few presets),
// then velmo-uninstall --yes. What setup makes must be there and work; what the uninstaller
// leaves must be exactly what was there before, plus the files the user made meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::IsolatedEnv;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The status is the exit code, 128 plus the signal number if a signal ended the program, 127 if it
// could not be started, or -1 for a timeout or a failed pipe. The output holds standard output and
// standard error mixed.
struct Ran {
  int status = -1;
  std::string out;
};

// Runs a program with extra NAME=VALUE environment entries, standard input empty, for at
// most 120 seconds (then it is killed and the status is -1).
Ran RunProgram(const fs::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // Both original descriptors are closed once 1 and 2 refer to the pipe. Extra copies in the
    // child would stay open across exec.
    close(out[0]);
    close(out[1]);
    // putenv keeps the pointer it is given, so the entry needs storage of its own; strdup provides
    // it. An entry replaces an inherited variable of the same name.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    // argv[0] is the path as given, so a link such as velmo-setup is passed under its own name.
    // execv wants non-const pointers and a null pointer at the end.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. 127 is the shell's code for a command that was not found.
    _exit(127);
  }
  // The parent must give up its write end, or read would never see the end of the output and the
  // loop would run until the deadline.
  close(out[1]);
  Ran ran;
  // The steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[4096];
  bool late = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time decides
    // whether to go on. When the writers have closed the pipe, poll returns and read gives 0,
    // which ends the loop.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    ran.out.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  // Killing comes before waitpid, which would otherwise block on a program that is still running.
  if (late) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // For example, exit code 2 gives 2 and an end by signal 11 gives 139. A late program gives -1
  // whatever its wait status says.
  ran.status = late ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return ran;
}

// Every path below a folder with its contents ("<dir>" for folders, the target for links).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // A map is ordered by path, so two snapshots compare equal whatever order the file system lists
  // its entries in.
  std::map<std::string, std::string> tree;
  std::error_code ec;
  // The error_code forms do not throw; a root that cannot be opened gives an empty map.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string rel = fs::relative(p, root).string();
    // Links are tested first because is_directory follows them, and a link to a folder would
    // otherwise be recorded as "<dir>".
    if (fs::is_symlink(it->symlink_status()))
      tree[rel] = "-> " + fs::read_symlink(p).string();
    else if (it->is_directory())
      tree[rel] = "<dir>";
    else
      tree[rel] = ReadFile(p);
  }
  return tree;
}

// Lists the paths without their contents, one per line, so that a failed comparison shows which
// files differ and not their bytes.
std::string Keys(const std::map<std::string, std::string>& tree) {
  std::string s;
  for (const auto& [k, v] : tree) s += k + "\n";
  return s;
}

// A setup folder: the built programs (hard links where the file system allows) and a few
// presets of every kind.
class SetupFolder {
 public:
  explicit SetupFolder(bool withUninstaller, bool withSonivar = false) {
    // The other programs and libraries are expected beside the binary that VELMO_BINARY names.
    const fs::path build = fs::path(VELMO_BINARY).parent_path();
    std::vector<std::string> files{"velmo", "libvelmo.so", "libvelmo-setup.so"};
    if (withUninstaller) files.push_back("velmo-uninstall");
    for (const std::string& f : files) {
      std::error_code ec;
      // Hard links do not work across file systems, so an error here falls back to copying.
      // copy_file is called without an error code and throws if that fails too.
      fs::create_hard_link(build / f, dir_ / f, ec);
      if (ec) fs::copy_file(build / f, dir_ / f);
    }
    // The target is relative, so the link leads to the velmo in this setup folder and not to the
    // build folder.
    fs::create_symlink("velmo", dir_ / "velmo-setup");
    if (withSonivar) {
      // A stub is enough: the tests check that it is installed and registered, but do not run it.
      WriteFile(dir_ / "sonivar", "#!/bin/sh\n");
      fs::permissions(dir_ / "sonivar", fs::perms::owner_all);
    }
    // The names contain brackets, spaces and upper-case extensions on purpose, as the tests look
    // for them unchanged after copying. The contents are placeholders, compared as bytes at most.
    const std::pair<const char*, const char*> presets[] = {
        {"Settings/[P] Test One.VLM", "[Display]\r\nClearFirst=1\r\n"},
        {"Settings/[P] Test Two.VLM", "[Display]\r\nClearFirst=0\r\n"},
        {"Images/Rings.BMP", "BM-not-really"},
        {"Palettes/Ember.PAL", "palette bytes"},
        {"Warps/Swirl.WRP", "warp bytes"},
        {"Blends/Fade.DIB", "mask bytes"},
    };
    for (const auto& [name, bytes] : presets) WriteFile(dir_ / "presets" / name, bytes);
  }
  // Returns the link and not the program behind it, so setup is started under the name
  // velmo-setup.
  fs::path setup() const { return dir_ / "velmo-setup"; }

 private:
  TempDir dir_;
};

// gtest makes a new fixture object for each test, so every test starts with an environment of its
// own. The path helpers describe the default locations; tests that pass --prefix or --folder must
// build their paths themselves.
class SetupInstallTest : public ::testing::Test {
 protected:
  fs::path home() const { return env_.root(); }
  fs::path bin() const { return home() / ".local" / "bin"; }
  fs::path folder() const { return env_.dataHome() / "velmo"; }
  // Reads the store as plain text, not through SettingsStore, so the tests check what setup really
  // wrote to disk.
  std::string UserStore() const { return ReadFile(env_.configHome() / "velmo" / "user.reg"); }
  std::string MachineStore() const { return ReadFile(env_.configHome() / "velmo" / "machine.reg"); }
  // By default VELMO_XSCREENSAVER is set but empty, which setup treats as "not installed", so an
  // xscreensaver on the test machine plays no part. A caller that passes its own env replaces this
  // default entirely.
  Ran Setup(const SetupFolder& from, std::vector<std::string> args = {},
            std::vector<std::string> env = {"VELMO_XSCREENSAVER="}) {
    args.insert(args.begin(), "--unattended");
    return RunProgram(from.setup(), args, env);
  }
  // Runs the uninstaller from the default prefix; after a setup with --prefix it would not be
  // found here.
  Ran Uninstall() { return RunProgram(bin() / "velmo-uninstall", {"--yes"}); }

  IsolatedEnv env_;
};

TEST_F(SetupInstallTest, InstallsProgramsPresetsEntriesAndTheFileType) {
  SetupFolder from(true);
  Ran ran = Setup(from);
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("Installation complete."), std::string::npos) << ran.out;

  for (const char* f : {"bin/velmo", "bin/velmo-uninstall", "lib/libvelmo.so",
                        "lib/libvelmo-setup.so", "share/velmo/presets/Settings/[P] Test One.VLM"})
    EXPECT_TRUE(fs::exists(home() / ".local" / f)) << f;
  // The link holds the bare name, so it resolves beside itself wherever the bin folder lies.
  EXPECT_EQ(fs::read_symlink(bin() / "velmo-setup"), "velmo");
  for (const char* f :
       {"Settings/[P] Test One.VLM", "Settings/[P] Test Two.VLM", "Images/Rings.BMP",
        "Palettes/Ember.PAL", "Warps/Swirl.WRP", "Blends/Fade.DIB", "velmo-install.log"})
    EXPECT_TRUE(fs::exists(folder() / f)) << f;
  // The setup folder contains neither of these, so setup has to make them itself.
  for (const char* d : {"PlugIns", "Screen Shots"}) EXPECT_TRUE(fs::is_directory(folder() / d));

  // The installed program runs from its new place and sees the folder values.
  Ran version = RunProgram(bin() / "velmo", {"settings", "get", "VelmoSav"});
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_NE(version.out.find((folder() / "Settings").string()), std::string::npos) << version.out;
  // The dword is hexadecimal: 0000000a is 10.
  EXPECT_NE(UserStore().find("\"HomingRate\"=dword:0000000a"), std::string::npos);
  EXPECT_NE(UserStore().find("\"Exception\"=\"None\""), std::string::npos);
  // The search text runs from the header straight into the value, so StructVer must be the first
  // value of that key.
  EXPECT_NE(UserStore().find("[HKEY_CURRENT_USER\\Software\\Velmo]\n\"StructVer\"=dword:0000000e"),
            std::string::npos);

  // The installed setup finds its library beside the installed program.
  Ran help = RunProgram(bin() / "velmo-setup", {"--help"});
  EXPECT_EQ(help.status, 0) << help.out;
  EXPECT_NE(help.out.find("Usage: velmo-setup"), std::string::npos) << help.out;

  // Desktop entries, the uninstall entry and the MIME type.
  const fs::path apps = env_.dataHome() / "applications";
  // %f is the desktop-entry code that the launcher replaces with the file being opened.
  EXPECT_NE(ReadFile(apps / "velmo-display.desktop")
                .find("Exec=" + (bin() / "velmo").string() + " /S %f"),
            std::string::npos);
  EXPECT_NE(ReadFile(apps / "velmo-display.desktop").find("MimeType=application/velmo;"),
            std::string::npos);
  EXPECT_NE(ReadFile(apps / "velmo.desktop").find(" /c"), std::string::npos);
  EXPECT_TRUE(fs::exists(apps / "velmo-uninstall.desktop"));
  EXPECT_NE(MachineStore().find("Uninstall\\Velmo]"), std::string::npos);
  // The search stops before the closing quote, so arguments may follow the path of the
  // uninstaller.
  EXPECT_NE(MachineStore().find("\"UninstallString\"=\"" + (bin() / "velmo-uninstall").string()),
            std::string::npos);
  EXPECT_NE(ReadFile(env_.dataHome() / "mime" / "packages" / "velmo.xml").find("*.vlm"),
            std::string::npos);
}

TEST_F(SetupInstallTest, XdgMimeNamesOurEntryAsTheDefault) {
  // command -v fails when the tool is absent; the test is then skipped instead of failing on a
  // machine without xdg-mime.
  if (system("command -v xdg-mime >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdg-mime";
  SetupFolder from(true);
  ASSERT_EQ(Setup(from).status, 0);
  Ran query = RunProgram("/bin/sh", {"-c", "xdg-mime query default application/velmo"});
  // An exact comparison, newline included. As RunProgram also collects standard error, a warning
  // from xdg-mime would make this fail.
  EXPECT_EQ(query.out, "velmo-display.desktop\n");
}

// The cases of xscreensaver: not installed; installed without a file of the user's (the
// list starts from its defaults); a file of the user's, which must come back byte for byte.
struct SaverCase {
  const char* name;
  bool installed;
  const char* userFile;  // ~/.xscreensaver before setup, or null
  // Counted from 0 and put after the existing programs: with three in the list ours is 3, with two
  // it is 2, with none it is 0. The value is not used when there is neither an installation nor a
  // user file.
  int selected;          // the number our entry gets
};

// Resource format with three programs. In the file itself each entry ends in a literal \n, and a
// further backslash at the line end continues the value; the last entry has no such backslash.
const char kAppDefaults[] =
    "*mode:\t\t\trandom\n"
    "*programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "  GL:\t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
    "\t\t\t\txanalogtv -root\t\t\t\t    \\n\n"
    "*dpmsEnabled:\tFalse\n";

// Two programs, one of them switched off with a leading "-" but still counted, so ours becomes
// number 2. The setting after the list makes sure that the entry goes into the list and not at the
// end of the file, and mode and selected have values that setup must change and the uninstaller
// must put back.
const char kUserFile[] =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\trandom\n"
    "selected:\t1\n"
    "programs:\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tqix -root\t\t\t\t    \\n\\\n"
    "  -\t\t\t\tattraction -root\t\t\t    \\n\n"
    "\n"
    "pointerHysteresis:\t10\n";

class SaverTest : public SetupInstallTest, public ::testing::WithParamInterface<SaverCase> {};

TEST_P(SaverTest, SetupRegistersAndUninstallLeavesNothingBehind) {
  const SaverCase& c = GetParam();
  // The fake xscreensaver lives outside the home folder, so it does not show up in the snapshots.
  TempDir xs;
  std::vector<std::string> env{"VELMO_XSCREENSAVER="};
  if (c.installed) {
    WriteFile(xs / "bin" / "xscreensaver", "#!/bin/sh\n");
    fs::permissions(xs / "bin" / "xscreensaver", fs::perms::owner_all);
    WriteFile(xs / "share/X11/app-defaults/XScreenSaver", kAppDefaults);
    // Setup is told the path of the program alone; the defaults file lies in the share folder next
    // to its bin.
    env = {"VELMO_XSCREENSAVER=" + (xs / "bin" / "xscreensaver").string()};
  }
  if (c.userFile != nullptr) WriteFile(home() / ".xscreensaver", c.userFile);
  // Taken after the user's file is written and before setup runs, so it is the exact state the
  // uninstaller has to restore.
  const auto before = Snapshot(home());

  SetupFolder from(true);
  Ran ran = RunProgram(from.setup(), {"--unattended", "--desktop"}, env);
  ASSERT_EQ(ran.status, 0) << ran.out;
  const std::string saverFile = ReadFile(home() / ".xscreensaver");
  // Two spaces follow the quoted name, and the end is a backslash and the letter n, not a line
  // break.
  const std::string entry = "\"Velmo\"  " + (bin() / "velmo").string() + " -root \\n";
  // A user file is reason enough to register, even when xscreensaver itself is not installed.
  if (c.installed || c.userFile != nullptr) {
    EXPECT_NE(saverFile.find(entry), std::string::npos) << saverFile;
    EXPECT_TRUE(std::regex_search(saverFile, std::regex("(^|\n)mode:\\s+one\n"))) << saverFile;
    EXPECT_TRUE(std::regex_search(
        saverFile, std::regex("\nselected:\\s+" + std::to_string(c.selected) + "\n")))
        << saverFile;
    // Without a user file the new one must carry the default programs over, or the user would lose
    // them from the list.
    if (c.installed && c.userFile == nullptr)
      EXPECT_NE(saverFile.find("superquadrics -root"), std::string::npos) << saverFile;
  } else {
    EXPECT_FALSE(fs::exists(home() / ".xscreensaver"));
    EXPECT_NE(ran.out.find("xscreensaver is not installed"), std::string::npos) << ran.out;
    EXPECT_TRUE(fs::exists(env_.dataHome() / "applications" / "velmo-saver.desktop"));
  }
  EXPECT_TRUE(fs::exists(home() / "Desktop" / "velmo-configure.desktop"));
  EXPECT_NE(ReadFile(home() / "Desktop" / "velmo-saved-displays.desktop").find("URL=file://"),
            std::string::npos);

  // The uninstaller runs from a copy in a temporary folder, which goes at the end.
  TempDir temp;
  // A TMPDIR of its own lets the check below see anything the uninstaller's copy leaves behind.
  Ran removed =
      RunProgram(bin() / "velmo-uninstall", {"--yes"}, {"TMPDIR=" + temp.path().string()});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_NE(removed.out.find("The Velmaric Screen Saver has been removed."), std::string::npos);
  EXPECT_TRUE(fs::is_empty(temp.path()));
  const auto after = Snapshot(home());
  // Comparing the paths first gives a short message about missing or extra files; the next line
  // compares contents and link targets as well.
  EXPECT_EQ(Keys(after), Keys(before));
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaverTest,
                         ::testing::Values(SaverCase{"NotInstalled", false, nullptr, 0},
                                           SaverCase{"InstalledWithoutUserFile", true, nullptr, 3},
                                           SaverCase{"UserFile", true, kUserFile, 2},
                                           SaverCase{"UserFileWithoutPrograms", false,
                                                     "timeout:\t0:05:00\nlock:\t\tFalse\n", 0}),
                         [](const ::testing::TestParamInfo<SaverCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // free of spaces and punctuation.
                           return std::string(info.param.name);
                         });

TEST_F(SetupInstallTest, SetupTwiceKeepsTheChosenFolderAndOneRecord) {
  SetupFolder from(true);
  const fs::path chosen = home() / "My Velmo";
  ASSERT_EQ(Setup(from, {"--folder", chosen.string()}).status, 0);
  // The edit shows that a second setup overwrites the file, even when the user has changed it.
  WriteFile(chosen / "Settings" / "[P] Test One.VLM", "changed by hand");
  // No --folder this time: the choice must come from what the first run stored.
  Ran again = Setup(from);
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("Installing Velmo into " + chosen.string()), std::string::npos)
      << again.out;
  Ran dir = RunProgram(bin() / "velmo", {"settings", "get", "VelmoDir"});
  EXPECT_NE(dir.out.find(chosen.string()), std::string::npos) << dir.out;
  // What it copied before is overwritten.
  EXPECT_EQ(ReadFile(chosen / "Settings" / "[P] Test One.VLM"), "[Display]\r\nClearFirst=1\r\n");
  // The default folder must not appear, not even empty, when another one was chosen.
  EXPECT_FALSE(fs::exists(folder()));
  const std::string log = ReadFile(chosen / "velmo-install.log");
  EXPECT_NE(log.find("dir\t" + chosen.string() + "\n"), std::string::npos) << log;

  EXPECT_EQ(Uninstall().status, 0);
  // The uninstaller keeps files changed since setup. The hand-edited preset was overwritten by the
  // second run, so it counts as unchanged and the whole folder can go.
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_FALSE(fs::exists(home() / ".local"));
}

TEST_F(SetupInstallTest, SetupInAnotherFolderTakesTheEarlierRecordAlong) {
  SetupFolder from(true);
  ASSERT_EQ(Setup(from).status, 0);
  const fs::path moved = home() / "Elsewhere";
  ASSERT_EQ(Setup(from, {"--folder", moved.string()}).status, 0);
  // The record now lies in the new folder. It must still list the files of the first run, since
  // the single uninstall below has to clear both folders.
  EXPECT_FALSE(fs::exists(folder() / "velmo-install.log"));
  EXPECT_EQ(Uninstall().status, 0);
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(moved));
}

TEST_F(SetupInstallTest, WithoutTheUninstallerThereIsNoUninstallEntry) {
  SetupFolder from(false);
  Ran ran = Setup(from);
  ASSERT_EQ(ran.status, 0) << ran.out;
  // A missing uninstaller is mentioned in the output but is no error: the status is 0 and the main
  // program is installed all the same.
  EXPECT_NE(ran.out.find("no uninstall entry"), std::string::npos) << ran.out;
  EXPECT_FALSE(fs::exists(bin() / "velmo-uninstall"));
  EXPECT_FALSE(fs::exists(env_.dataHome() / "applications" / "velmo-uninstall.desktop"));
  EXPECT_EQ(MachineStore().find("Uninstall"), std::string::npos);
  EXPECT_TRUE(fs::exists(bin() / "velmo"));
}

TEST_F(SetupInstallTest, UninstallKeepsWhatTheUserMadeAndChanged) {
  SetupFolder from(true);
  ASSERT_EQ(Setup(from).status, 0);
  // Two different cases: Mine.VLM was never installed by setup, whereas Ember.PAL was installed
  // and then edited. Both must survive, but the kept message is checked for the edited one.
  WriteFile(folder() / "Settings" / "Mine.VLM", "my own display");
  WriteFile(folder() / "Palettes" / "Ember.PAL", "edited palette");
  Ran removed = Uninstall();
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_NE(removed.out.find("kept " + (folder() / "Palettes" / "Ember.PAL").string() +
                             " (changed since setup)"),
            std::string::npos)
      << removed.out;
  EXPECT_EQ(ReadFile(folder() / "Settings" / "Mine.VLM"), "my own display");
  EXPECT_EQ(ReadFile(folder() / "Palettes" / "Ember.PAL"), "edited palette");
  EXPECT_FALSE(fs::exists(folder() / "Settings" / "[P] Test One.VLM"));
  // Images held nothing but an unchanged preset, so the folder goes together with its file.
  EXPECT_FALSE(fs::exists(folder() / "Images"));
  EXPECT_FALSE(fs::exists(bin()));
  // The settings are removed even though some files were kept.
  EXPECT_EQ(UserStore().find("Screen Saver.Velmo"), std::string::npos);
}

TEST_F(SetupInstallTest, RegistersTheSoundAnalyserWhenItComesAlong) {
  SetupFolder from(true, true);
  ASSERT_EQ(Setup(from).status, 0);
  EXPECT_TRUE(fs::exists(bin() / "sonivar"));
  // The @ line is the key's default value, here the full path of the installed program.
  EXPECT_NE(MachineStore().find("[HKEY_LOCAL_MACHINE\\Software\\Sonivar]\n@=\"" +
                                (bin() / "sonivar").string() + "\""),
            std::string::npos)
      << MachineStore();
  EXPECT_NE(
      UserStore().find("[HKEY_CURRENT_USER\\Software\\Sonivar]\n\"StructVer\"=dword:0000000e"),
      std::string::npos)
      << UserStore();
  EXPECT_EQ(Uninstall().status, 0);
  EXPECT_FALSE(fs::exists(bin()));
  // With nothing kept, the folder of the settings store must disappear too.
  EXPECT_FALSE(fs::exists(env_.configHome() / "velmo"));
}

TEST_F(SetupInstallTest, AnOlderStoredModeMovesToTheFirstDevice) {
  // Builds 156 zero bytes as hex text. Each takes two digits and a comma except the last, so the
  // length is 156 * 3 - 1 = 467; the pairs overwrite positions 0, 3 and so on up to 465, leaving
  // the commas between them.
  std::string record(156 * 3 - 1, ',');
  for (size_t i = 0; i < 156; ++i) record.replace(i * 3, 2, "00");
  WriteFile(env_.configHome() / "velmo" / "user.reg",
            "[HKEY_CURRENT_USER\\Control Panel\\Screen Saver.Velmo]\n\"DisplayMode\"=hex:" +
                record + "\n");
  SetupFolder from(true);
  ASSERT_EQ(Setup(from, {"--video", "64"}).status, 0);
  // The quotes belong to the search, so that only a value with exactly this name counts.
  EXPECT_EQ(UserStore().find("\"DisplayMode\""), std::string::npos) << UserStore();
  EXPECT_NE(UserStore().find("Display1\"=hex:00,00"), std::string::npos) << UserStore();
  // The display's own mode: no stored mode is left.
  ASSERT_EQ(Setup(from, {"--video", "0"}).status, 0);
  EXPECT_EQ(UserStore().find("Display1"), std::string::npos) << UserStore();
  // A value that is not accepted ends setup with status 2.
  EXPECT_EQ(Setup(from, {"--video", "16"}).status, 2);
}

TEST_F(SetupInstallTest, APrefixWithShellAndDesktopCharactersIsQuotedEverywhere) {
  SetupFolder from(true);
  // $HOME is meant literally: C++ does not expand it, and neither the shell nor the desktop may do
  // so later.
  const fs::path prefix = home() / "My Apps $HOME 'q' \"d\" 100%";
  // The user's file makes setup add its entry although xscreensaver counts as not installed here.
  WriteFile(home() / ".xscreensaver", kUserFile);
  ASSERT_EQ(Setup(from, {"--prefix", prefix.string()}).status, 0);
  ASSERT_TRUE(fs::exists(prefix / "bin" / "velmo"));
  // Two layers of escaping apply. Exec quoting puts a backslash before $ and the double quote, and
  // the desktop file's string rules double that backslash; a percent sign is doubled because it
  // would start a field code. The single quotes stay as they are.
  EXPECT_NE(ReadFile(env_.dataHome() / "applications" / "velmo.desktop")
                .find("Exec=\"" + home().string() +
                      "/My Apps \\\\$HOME 'q' \\\\\"d\\\\\" 100%%/bin/velmo\" /c\n"),
            std::string::npos)
      << ReadFile(env_.dataHome() / "applications" / "velmo.desktop");
  // The xscreensaver entry runs through the shell: its command must name the program.
  const std::string saverFile = ReadFile(home() / ".xscreensaver");
  const size_t start = saverFile.find("\"Velmo\"  ");
  ASSERT_NE(start, std::string::npos) << saverFile;
  // The 9 is the length of the quoted name and its two spaces. If the entry starts at 100 and "
  // -root" is found at 140, the command is 140 - 100 - 9 = 31 characters long. Searching from
  // start skips the " -root" of the programs listed before.
  std::string command = saverFile.substr(start + 9, saverFile.find(" -root", start) - start - 9);
  Ran ran = RunProgram("/bin/sh", {"-c", command + " --version"});
  EXPECT_EQ(ran.status, 0) << command << "\n" << ran.out;
  EXPECT_NE(ran.out.find("velmo "), std::string::npos) << ran.out;
  // Called by its full path, because Uninstall() looks in the default bin folder.
  EXPECT_EQ(RunProgram(prefix / "bin" / "velmo-uninstall", {"--yes"}).status, 0);
  EXPECT_FALSE(fs::exists(prefix));
  EXPECT_EQ(ReadFile(home() / ".xscreensaver"), kUserFile);
}

TEST_F(SetupInstallTest, RefusesUnsafeOrUnusableFolders) {
  SetupFolder from(true);
  WriteFile(home() / "a-file", "x");
  // The install log puts a tab between fields and ends records with a newline, so a path holding
  // either could not be read back from it. The third path lies below a regular file, where no
  // folder can be made.
  const std::pair<std::string, std::string> cases[] = {
      {"--prefix", (home() / "bad\nname").string()},
      {"--folder", (home() / "tab\there").string()},
      {"--folder", (home() / "a-file" / "below").string()},
  };
  for (const auto& [option, value] : cases) {
    Ran ran = Setup(from, {option, value});
    EXPECT_EQ(ran.status, 2) << option << " " << value << "\n" << ran.out;
    // Setup must refuse before it installs anything, so not even the default prefix exists
    // afterwards.
    EXPECT_FALSE(fs::exists(home() / ".local")) << value;
  }
}

TEST_F(SetupInstallTest, UninstallWithNoWayToAskRemovesNothing) {
  SetupFolder from(true);
  ASSERT_EQ(Setup(from).status, 0);
  // Without --yes the uninstaller has to ask, but standard input is /dev/null and both display
  // variables are empty. It must then stop with status 2 and leave the installation and its record
  // in place.
  Ran ran = RunProgram(bin() / "velmo-uninstall", {}, {"DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(ran.status, 2) << ran.out;
  EXPECT_TRUE(fs::exists(bin() / "velmo"));
  EXPECT_TRUE(fs::exists(folder() / "velmo-install.log"));
}

}  // namespace
}  // namespace velmo
