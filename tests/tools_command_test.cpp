// What a new user meets in the tools, end to end through the program: display names that
// import gives, files without modules, saved palettes, trace counts across a display switch,
// and the messages of refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

// Runs the program through RunVelmo on small files written for each test, then checks its exit
// status, its output and the files it leaves. Tests on the fixture put displays in Settings() to
// load them by name, or in Outside() to pass them by path. Small parsers turn listings, saved
// palettes and trace lines into values to compare. The last two tests run nothing: they compare
// the README and the scripts in the source tree with the build folder and with each other.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Splits at line feeds and drops them. A final line feed adds no empty line, so "a\nb\n" gives two
// entries and an empty text none, which lets the tests use the size as a line count. Blank lines
// in the middle do count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// GoogleTest makes a new fixture for each test, so files written by one do not reach the next.
// `env` is declared first, so it is built before the other member and destroyed after it.
class ToolsCommandTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a program that cannot even list its
  // displays is reported once.
  void SetUp() override { ASSERT_EQ(RunVelmo({"display", "list"}).status, 0); }
  fs::path Settings() const { return env.dataHome() / "velmo" / "Settings"; }
  fs::path Outside(const std::string& name) const { return env.root() / "outside" / name; }
  IsolatedEnv env;
  WithoutPresets defaultDisplaysOnly;
};

// --- display import: names ------------------------------------------------------------------

TEST_F(ToolsCommandTest, ImportGivesANameThatListLoadAndSaveAccept) {
  const std::string display = "[Header]\r\nClearFirst=0\r\n[Line]\r\nUsed=1\r\n";
  // The pairs show the rule: a line feed, a question mark and each byte outside ASCII become one
  // underscore, so the two bytes of the u umlaut give two. Brackets and spaces stay. 127
  // characters is the longest name accepted; the next test refuses 128.
  struct {
    std::string file;
    std::string name;  // as listed
  } cases[] = {
      {"two\nlines.VLM", "two_lines"},
      {"What?.vlm", "What_"},
      {"M\xC3\xBCller.VLM", "M__ller"},
      {"[My] Display.VLM", "[My] Display"},
      {std::string(127, 'n') + ".VLM", std::string(127, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Outside(c.file), display);
    RunResult r = RunVelmo({"display", "import", Outside(c.file).string(), "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported " + c.name + "\n");
    const std::vector<std::string> listed = Lines(RunVelmo({"display", "list"}).out);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c.name), 1);
    EXPECT_EQ(listed.size(), 14u);  // the 13 default displays and this one: one line each
    RunResult shown = RunVelmo({"display", "show", c.name});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Contains(shown.out, "[Line]\n")) << shown.out;
    const fs::path exported = env.root() / "exported";
    fs::create_directories(exported);
    RunResult saved = RunVelmo({"display", "save", c.name, "--to", exported.string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(fs::is_regular_file(exported / (c.name + ".VLM")));  // saved under the same name
    RunResult rendered = RunVelmo({"render", c.name, "--size", "32x24"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    // The next case expects 14 listed displays again, so this one has to go. The stored file ends
    // in ".VLM" even when the imported one ended in ".vlm".
    fs::remove(Settings() / (c.name + ".VLM"));
  }
}

TEST_F(ToolsCommandTest, ImportRefusesFilesThatGiveNoNameAndSaysWhy) {
  const std::string display = "[Header]\r\nClearFirst=0\r\n[Line]\r\nUsed=1\r\n";
  fs::create_directories(Outside("folder.VLM"));
  WriteFile(Outside(".VLM"), display);
  WriteFile(Outside("..VLM"), display);
  // With its extension this name has 204 characters, below the usual limit of 255 for a file name,
  // so the file can exist and the refusal comes from the program's own limit.
  WriteFile(Outside(std::string(200, 'x') + ".VLM"), display);
  WriteFile(Outside(std::string(128, 'y') + ".VLM"), display);
  // Without the extension the first two names leave nothing and a single dot. "missing.VLM" is
  // never written, and "folder.VLM" is a directory.
  struct {
    std::string file;
    const char* says;
  } cases[] = {
      {".VLM", "gives no display name"},
      {"..VLM", "gives no display name"},
      {std::string(200, 'x') + ".VLM", "at most 127"},
      {std::string(128, 'y') + ".VLM", "at most 127"},
      {"missing.VLM", "no such file"},
      {"folder.VLM", "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunVelmo({"display", "import", Outside(c.file).string(), "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, Outside(c.file).string() + ": ")) << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
    // The specific reason has to stand alone, without the general complaint about the file's
    // content.
    EXPECT_FALSE(Contains(r.err, "not a display file (")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(Lines(RunVelmo({"display", "list"}).out).size(), 13u);  // nothing was added
}

// --- files without modules ------------------------------------------------------------------

TEST_F(ToolsCommandTest, FilesWithoutModulesAreAcceptedWithAMessage) {
  WriteFile(Outside("Empty.VLM"), "");
  // The length is given because the text holds a zero byte; without it the string would end after
  // 12 of its 17 bytes.
  WriteFile(Outside("Noise.VLM"), std::string("\x01\xfe\x7f garbage \x00\x13 [x", 17));
  WriteFile(Outside("Real.VLM"), "[Line]\r\nUsed=1\r\n");
  struct {
    const char* file;
    bool holdsModules;
  } cases[] = {{"Empty.VLM", false}, {"Noise.VLM", false}, {"Real.VLM", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Outside(c.file).string();
    const std::string message = path + " holds no modules";
    RunResult imported = RunVelmo({"display", "import", path, "--yes"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Comparing with the negated flag checks both directions: the message has to appear for the
    // two files without modules and stay away for the real one. The same holds for show and render
    // below.
    EXPECT_EQ(Contains(imported.err, message), !c.holdsModules) << imported.err;
    RunResult shown = RunVelmo({"display", "show", path});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Contains(shown.err, message), !c.holdsModules) << shown.err;
    RunResult rendered = RunVelmo({"render", path, "--size", "32x24"});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(Contains(rendered.err, message), !c.holdsModules) << rendered.err;
  }
}

// --- display save and show ------------------------------------------------------------------

TEST_F(ToolsCommandTest, SaveWithAnEmptyNameSavesScratch) {
  const fs::path to = env.root() / "to";
  fs::create_directories(to);
  RunResult r = RunVelmo({"display", "save", "[D] Line", "--to", to.string(), "--name", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (to / "Scratch.VLM").string() + "\n");
  EXPECT_TRUE(Contains(ReadFile(to / "Scratch.VLM"), "[Line]"));
  EXPECT_FALSE(fs::exists(to / "[D] Line.VLM"));
}

TEST_F(ToolsCommandTest, SaveIntoAFolderThatRefusesFilesSaysSoOnce) {
  // /proc refuses new files even to root, so the test also works where it runs as root and
  // ordinary folder permissions would not stop the write.
  RunResult r = RunVelmo({"display", "save", "[D] Line", "--to", "/proc"});
  EXPECT_EQ(r.status, 1);
  const std::string name = "/proc/[D] Line.VLM";
  const size_t first = r.err.find(name);
  ASSERT_NE(first, std::string::npos) << r.err;
  // Searching again from one character past the first hit finds any second mention of the path.
  EXPECT_EQ(r.err.find(name, first + 1), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

// Decodes a "Custom" structure value; false unless its length and checksum hold.
bool DecodeStruct(const std::string& text, std::vector<int>* bytes) {
  // Two hex digits make a byte, and the last byte is the low eight bits of the sum of the others:
  // "0102FF02" holds 1, 2 and 255, whose sum 258 leaves 2. The data bytes are appended to `bytes`,
  // so calls in a row collect one list, and a failed call adds nothing. The digits must be hex, or
  // std::stoi throws.
  if (text.size() % 2 != 0 || text.size() < 2) return false;
  std::vector<int> all;
  for (size_t i = 0; i < text.size(); i += 2) all.push_back(std::stoi(text.substr(i, 2), 0, 16));
  int sum = 0;
  for (size_t i = 0; i + 1 < all.size(); ++i) sum = (sum + all[i]) & 255;
  if (sum != all.back()) return false;
  bytes->insert(bytes->end(), all.begin(), all.end() - 1);
  return true;
}

TEST_F(ToolsCommandTest, ARefusedCustomPaletteIsSavedAsTheRandomDisplayPalette) {
  std::string file = "[Line]\r\nUsed=1\r\n[PlaneCol1]\r\n";
  // Sixty digits are 30 bytes of 0x11, whose sum 510 leaves 0xFE; 36 digits are 18 bytes, whose
  // sum 306 leaves 0x32. Neither equals the FF at the end, so every entry fails on its checksum
  // alone.
  for (int k = 0; k < 24; ++k)  // right lengths, wrong checksums: refused on load
    file += "Custom" + std::to_string(k) + "=" + std::string(k < 23 ? 60 : 36, '1') + "FF\r\n";
  file += "[Plane #1]\r\nUsed=1\r\nCustom Palette=0 1 0 1 10\r\n";
  WriteFile(Settings() / "Refused.VLM", file);
  const fs::path to = env.root() / "to";
  fs::create_directories(to);
  RunResult r = RunVelmo({"display", "save", "Refused", "--to", to.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string saved = ReadFile(to / "Refused.VLM");
  std::vector<int> rgb;
  for (int k = 0; k < 24; ++k) {
    // The equals sign right after the number keeps "Custom1" from matching "Custom10".
    const std::regex key("Custom" + std::to_string(k) + "=([0-9A-F]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(saved, m, key)) << k << "\n" << saved;
    ASSERT_TRUE(DecodeStruct(m[1], &rgb)) << k;
  }
  // 23 entries of 30 bytes and one of 18 make 708, that is 236 colours of three bytes.
  ASSERT_EQ(rgb.size(), 708u);
  int zeros = 0;
  for (int v : rgb) zeros += v == 0;
  EXPECT_LT(zeros, 708 / 4) << "the palette was saved as black";
  // A palette of changing colours, as the random display palette is.
  std::set<std::vector<int>> colours;
  for (size_t i = 0; i < rgb.size(); i += 3) colours.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
  // This also catches a refused palette that was taken after all: its bytes are all 0x11, which
  // passes the count of zeros but gives a single colour.
  EXPECT_GT(colours.size(), 100u);
}

TEST_F(ToolsCommandTest, ShowPrintsOnlyThePathsTheTypeUses) {
  WriteFile(Settings() / "Paths.VLM",
            "[Bitmap]\r\nUsed=1\r\nBitmapPath=/i/a.bmp\r\nAlpha=/i/m.bmp\r\n"
            "[Line]\r\nUsed=1\r\nAlpha=/i/ignored.bmp\r\n[Warp]\r\nUsed=1\r\nWarp=/w/s.wrp\r\n");
  RunResult r = RunVelmo({"display", "show", "Paths"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string palettes = (env.dataHome() / "velmo" / "Palettes" / "*.PAL").string();
  // The Line block has an Alpha key in the file, yet no path is expected for it. The plane block
  // is not in the file at all and still shows the default palette pattern.
  struct {
    const char* block;
    std::vector<std::string> paths;
  } cases[] = {
      {"[Bitmap]", {"  bitmap /i/a.bmp", "  alpha /i/m.bmp"}},
      {"[Line]", {}},
      {"[Warp]", {"  warp /w/s.wrp"}},
      {"[Plane #1]", {"  palette " + palettes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    const size_t start = r.out.find(std::string(c.block) + "\n");
    ASSERT_NE(start, std::string::npos) << r.out;
    // The block ends at the next line that starts with a bracket. For the last block nothing is
    // found, and substr then cuts the oversized length at the end of the text.
    const size_t end = r.out.find("\n[", start + 1);
    std::vector<std::string> paths;
    for (const std::string& line : Lines(r.out.substr(start, end - start))) {
      // Every known label is looked for in every block, so a path that does not belong to the type
      // makes the lists differ. rfind from position 0 tests for a prefix.
      for (const char* label : {"  bitmap ", "  warp ", "  plugin ", "  alpha ", "  palette "})
        if (line.rfind(label, 0) == 0) paths.push_back(line);
    }
    EXPECT_EQ(paths, c.paths);
  }
}

// --- the render trace across a display switch -----------------------------------------------

struct TracedModule {
  std::string name;
  std::string type;
  int draws;
};

std::vector<TracedModule> ModulesOf(const std::string& line) {
  // Depends on the trace writing name, type, plane and draws in this order and without spaces; a
  // module written otherwise would be left out of the result.
  static const std::regex module(
      R"re(\{"name":"([^"]*)","type":"([^"]*)","plane":\d+,"draws":(\d+))re");
  std::vector<TracedModule> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), module);
       it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], (*it)[2], std::stoi((*it)[3])});
  return out;
}

TEST_F(ToolsCommandTest, TraceCountsOnlyTheDrawsOfRecordsThatExistedAtTheWalk) {
  WriteFile(Settings() / "Seq.VLM",
            "[Sequencer]\r\nUsed=1\r\nSeqItems=2\r\nOrderedPlay=1\r\n0=[D] Line\r\n0A=1 1\r\n"
            "1=[D] Star\r\n1A=1 1\r\n");
  const fs::path trace = env.root() / "trace.jsonl";
  RunResult r =
      RunVelmo({"render", "Seq", "--frames", "60", "--size", "160x120", "--trace", trace.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFile(trace));
  // 60 frames give 61 lines; the loop starts at 1 to pass over the extra first one.
  ASSERT_EQ(lines.size(), 61u);
  int switches = 0;
  std::vector<std::string> previous;
  bool afterSwitch = false;
  for (size_t f = 1; f < lines.size(); ++f) {
    SCOPED_TRACE(lines[f].substr(0, 60));
    const std::vector<TracedModule> modules = ModulesOf(lines[f]);
    ASSERT_FALSE(modules.empty());
    std::vector<std::string> names;
    for (const TracedModule& m : modules) names.push_back(m.name);
    // A switch shows as a changed list of module names. Frame 1 has no earlier list to compare
    // with, so it never counts as one.
    const bool switched = f > 1 && names != previous;
    for (const TracedModule& m : modules) {
      // Loaded by the sequence player after this frame's walk: not drawn yet. The player
      // itself stays and draws every frame.
      if (switched && m.type != "Random") {
        EXPECT_EQ(m.draws, 0) << m.name;
      } else if (switched || afterSwitch || f == 1) {
        EXPECT_EQ(m.draws, 1) << m.name;
      }
    }
    switches += switched;
    afterSwitch = switched;
    previous = names;
  }
  // Without a switch the check for zero draws would never run and the test would pass without
  // proving anything.
  EXPECT_GE(switches, 2);
}

// --- refused input and its messages ---------------------------------------------------------

TEST_F(ToolsCommandTest, RefusalsSayWhatIsAccepted) {
  const fs::path folder = env.root() / "a folder";
  fs::create_directories(folder);
  const std::string png = (env.root() / "f.png").string();
  // Status 2 stands for arguments that are refused and 1 for a file that cannot be used. Most
  // numbers lie one step outside their range, such as 19 for a minimum of 20, or 4294967296 for a
  // maximum of 4294967295, so a shifted bound is noticed.
  struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {{"render", "--frames", "0", "--out", png}, 2, {"--frames", "1 to 10000000"}},
      {{"render", "--frames", "x"}, 2, {"--frames", "1 to 10000000"}},
      {{"render", "--size", "0x10"}, 2, {"--size", "1 to 16384"}},
      {{"render", "--size", "20000x10"}, 2, {"--size", "1 to 16384"}},
      {{"render", "--detail", "19"}, 2, {"--detail", "20 to 500"}},
      {{"render", "--seed", "-1"}, 2, {"--seed", "0 to 4294967295"}},
      {{"render", "--seed", "4294967296"}, 2, {"--seed", "0 to 4294967295"}},
      {{"render", "--threads", "0"}, 2, {"--threads", "1 to 64"}},
      {{"render", "--threads", "65"}, 2, {"--threads", "1 to 64"}},
      {{"render", "--png-level", "10"}, 2, {"--png-level", "0 to 9"}},
      {{"render", "--out", "/dev/full"}, 2, {"/dev/full", "not a folder", ".png", ".gif", ".y4m"}},
      {{"render", "--out", "x.bmp"}, 2, {"x.bmp", ".png", ".gif", ".y4m", "folder"}},
      {{"warp", "show", folder.string()}, 1, {folder.string() + ": is a folder"}},
      {{"warp", "show", (folder / "none.wrp").string()}, 1, {"none.wrp", "no such file"}},
      {{"display", "import", (folder / "gone.VLM").string()}, 1, {"gone.VLM: no such file"}},
  };
  for (const auto& c : cases) {
    // Reads the second argument, so every case needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    RunResult r = RunVelmo(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& part : c.says) EXPECT_TRUE(Contains(r.err, part)) << r.err;
    EXPECT_FALSE(Contains(r.err, "cannot make the folder")) << r.err;
    EXPECT_FALSE(Contains(r.err, "too short")) << r.err;
    EXPECT_FALSE(Contains(r.err, "not a display file")) << r.err;
  }
  EXPECT_FALSE(fs::exists(png));  // no frame was rendered, so none was written
}

TEST_F(ToolsCommandTest, HelpListsEveryWarpCommand) {
  RunResult r = RunVelmo({"--help"});
  ASSERT_EQ(r.status, 0);
  // Matches the help text word for word, so a new warp command or a changed wording has to be
  // entered here too.
  EXPECT_TRUE(Contains(r.out, "warp show FILE | make swirl|zoom|ripple FILE")) << r.out;
  // And what it lists works.
  const fs::path warp = env.root() / "swirl.wrp";
  ASSERT_EQ(RunVelmo({"warp", "make", "swirl", warp.string()}).status, 0);
  EXPECT_EQ(RunVelmo({"warp", "show", warp.string()}).status, 0);
}

// --- the README and the scripts --------------------------------------------------------------

// The program table says which programs are built; the build holds exactly those.
TEST(ToolsDocumentation, ProgramTableMarksWhatIsBuilt) {
  const std::string readme = ReadFile(fs::path(VELMO_SOURCE_DIR) / "README.md");
  const fs::path built = fs::path(VELMO_BINARY).parent_path();
  // Captures the program in backquotes from the first cell and the text of the third. A match
  // stops before the line feed that ends its row, which leaves it free to start the match of the
  // next row.
  static const std::regex row(R"re(\n\| `([^`]+)` \|[^|\n]*\| ([^|\n]*)\|)re");
  int rows = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row);
       it != std::sregex_iterator(); ++it, ++rows) {
    const std::string program = (*it)[1];
    const bool markedBuilt = std::string((*it)[2]).rfind("yes", 0) == 0;
    // Works both ways: a program marked "yes" has to exist beside the tested binary, and one not
    // marked so must not.
    EXPECT_EQ(fs::exists(built / program), markedBuilt) << program << ": " << (*it)[2];
  }
  // A table whose layout no longer fits the pattern would give no rows, and the loop would then
  // check nothing.
  EXPECT_GE(rows, 2);
}

// A build folder that both scripts use is configured with the same options by each.
TEST(ToolsDocumentation, ScriptsNeverReconfigureEachOthersBuildFolder) {
  std::map<std::string, std::map<std::string, std::string>> options;  // folder -> script -> options
  // The first group is the build folder, the second the rest of the command, including further
  // lines joined by a backslash at the line end.
  static const std::regex build(R"re(scripts/build\.sh (\S+)([^\n]*(?:\\\n[^\n]*)*))re");
  for (const char* script : {"run.sh", "test.sh"}) {
    const std::string text = ReadFile(fs::path(VELMO_SOURCE_DIR) / script);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), build);
         it != std::sregex_iterator(); ++it) {
      std::string given = (*it)[2];
      // Continued lines become one and outer blanks are trimmed, so a different line layout in the
      // two scripts does not count as different options.
      given = std::regex_replace(given, std::regex(R"re(\\\n\s*)re"), " ");
      options[(*it)[1]][script] = std::regex_replace(given, std::regex(R"re(^\s+|\s+$)re"), "");
    }
  }
  ASSERT_FALSE(options.empty());
  for (const auto& [folder, byScript] : options) {
    // Two entries mean that both scripts use the folder, so both lookups succeed; a folder used by
    // one script has nothing to be compared with.
    if (byScript.size() == 2) {
      EXPECT_EQ(byScript.at("run.sh"), byScript.at("test.sh")) << folder;
    }
  }
}

}  // namespace
}  // namespace velmo::test
