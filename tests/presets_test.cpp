// The shipped presets (data/): the generator writes exactly the committed files, a first run
// installs them without touching a user's files and shows one of them, and every preset
// display renders lit and changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/module_harness.h"
#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(VELMO_SOURCE_DIR) / "data";
// Only these folders are compared and installed in the tests below; anything else directly under
// data/ is not looked at.
constexpr const char* kSubfolders[] = {"Settings", "Images", "Palettes", "Warps", "Blends"};

// The preset files, as paths relative to data/ ("Settings/Aurora Veil.VLM", ...).
std::vector<fs::path> PresetFiles(const fs::path& root) {
  std::vector<fs::path> files;
  for (const char* sub : kSubfolders) {
    // Iterating over a missing folder would throw, so a root without one of these folders just
    // adds no files.
    if (!fs::is_directory(root / sub)) continue;
    for (const auto& e : fs::directory_iterator(root / sub))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root));
  }
  // Sorted because directory order is unspecified, and the lists from two folders are compared
  // element by element.
  std::sort(files.begin(), files.end());
  return files;
}

// Names come without folder or extension, in sorted order: "Settings/Aurora Veil.VLM" gives
// "Aurora Veil", the form the command line takes.
std::vector<std::string> PresetDisplays() {
  std::vector<std::string> names;
  for (const fs::path& f : PresetFiles(kData))
    if (f.parent_path() == "Settings" && f.extension() == ".VLM") names.push_back(f.stem());
  return names;
}

// The quotes keep paths with spaces whole in the shell. The result is the status from std::system,
// 0 when the generator succeeded.
int RunGenerator(const fs::path& folder) {
  const std::string command =
      std::string("'") + MAKE_PRESETS_BINARY + "' '" + folder.string() + "'";
  return std::system(command.c_str());
}

TEST(Presets, GeneratorWritesTheCommittedFilesTheSameEveryRun) {
  TempDir a, b;
  ASSERT_EQ(RunGenerator(a.path()), 0);
  ASSERT_EQ(RunGenerator(b.path()), 0);
  const std::vector<fs::path> made = PresetFiles(a.path());
  // Guards the loop below, which would pass without comparing anything if the generator wrote no
  // files.
  ASSERT_GE(made.size(), 24u);
  EXPECT_EQ(made, PresetFiles(b.path()));
  for (const fs::path& f : made) {
    // Two runs into separate folders must agree byte for byte, so neither time, folder name nor
    // chance may enter the files.
    EXPECT_EQ(ReadFile(a.path() / f), ReadFile(b.path() / f)) << f;
    EXPECT_EQ(ReadFile(a.path() / f), ReadFile(kData / f))
        << f << " differs from the committed file: run scripts/make-presets.sh";
  }
}

// Stored paths keep the Windows form: a folder token, then a backslash and the file name.
TEST(Presets, DisplaysStoreWindowsPathsWithFolderTokens) {
  int paths = 0;
  for (const std::string& name : PresetDisplays()) {
    const std::string text = ReadFile(kData / "Settings" / (name + ".VLM"));
    size_t begin = 0;
    // Splits strictly at CR LF and steps over both characters. A line that ends in any other way
    // is not examined.
    for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
      const std::string line = text.substr(begin, end - begin);
      for (const char* key : {"PalettePath=", "BitmapPath=", "Warp=", "Alpha="}) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (line.rfind(key, 0) != 0) continue;
        const std::string value = line.substr(std::strlen(key));
        ++paths;
        // Room for the token, the backslash and at least one character of the name. It must be
        // fatal, as the next check reads value[1].
        ASSERT_GE(value.size(), 3u) << name << ": " << line;
        // The token is a single byte from 0x80 to 0x84. The cast matters because such bytes are
        // negative where char is signed.
        EXPECT_TRUE(static_cast<unsigned char>(value[0]) >= 0x80 &&
                    static_cast<unsigned char>(value[0]) <= 0x84 && value[1] == '\\' &&
                    value.find('/') == std::string::npos)
            << name << ": " << line;
      }
    }
  }
  // Shows that the keys were really found; with none matching, the checks above would never run.
  EXPECT_GT(paths, 24);
}

// Section name -> the keys of its lines, in a display file or in `velmo display show` output
// (there "[NAME]" blocks of "  KEY = ..." lines).
using Sections = std::map<std::string, std::set<std::string>>;
// The separator differs between the two forms: "=" in files, " = " in the command's output.
// Sections with the same name merge into one set of keys.
Sections ReadSections(const std::string& text, const std::string& separator) {
  Sections sections;
  std::string section;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    // The last line counts even without a newline at its end.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    // Files end lines with CR LF and the command's output may not, so a trailing CR is dropped for
    // both.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Creates the entry even if no keys follow, so a module without any lines is still known by
      // name.
      sections[section];
      continue;
    }
    const size_t at = line.find(separator);
    // Skips lines without a separator and everything before the first section.
    if (section.empty() || at == std::string::npos) continue;
    const size_t first = line.find_first_not_of(' ');
    // Leading spaces are cut off: in "  KEY = 5" the separator is at 5 and the key starts at 2,
    // which leaves "KEY".
    sections[section].insert(line.substr(first, at - first));
  }
  return sections;
}

// A control line whose name the module does not define is ignored when the display is read:
// every one a preset stores must name a control of its module.
TEST(Presets, EveryStoredControlNamesAControlOfItsModule) {
  IsolatedEnv env;
  WithPresets withPresets;
  // Keys that a module section may hold besides its controls; they are exempt from the lookup
  // below.
  const std::set<std::string> pathKeys = {"Used",       "Plane",    "PalettePath",
                                          "BitmapPath", "Warp",     "Alpha",
                                          "PluginPath", "SeqItems", "OrderedPlay"};
  for (const std::string& name : PresetDisplays()) {
    const RunResult r = RunVelmo({"display", "show", name});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    const Sections shown = ReadSections(r.out, " = ");
    const Sections stored = ReadSections(ReadFile(kData / "Settings" / (name + ".VLM")), "=");
    for (const auto& [section, keys] : stored) {
      // These two sections describe the display as a whole and have no module to match.
      if (section == "Header" || section == "Sequencer") continue;
      // Fatal on purpose: at() below would throw for a section that is not shown.
      ASSERT_TRUE(shown.count(section)) << name << ": no module [" << section << "]";
      for (const std::string& key : keys)
        if (!pathKeys.count(key))
          EXPECT_TRUE(shown.at(section).count(key)) << name << ": [" << section << "] " << key;
    }
  }
}

TEST(Presets, FirstRunInstallsThePresetsAndShowsOne) {
  IsolatedEnv env;
  WithPresets withPresets;
  // Any command on an empty data folder is a first run, so this harmless listing is what triggers
  // the installation.
  const RunResult list = RunVelmo({"display", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Every preset, beside the default displays an empty settings folder gets.
  for (const std::string& name : PresetDisplays())
    EXPECT_NE(list.out.find(name + "\n"), std::string::npos) << name;
  EXPECT_NE(list.out.find("[D] Line\n"), std::string::npos) << list.out;

  const fs::path install = env.dataHome() / "velmo";
  for (const fs::path& f : PresetFiles(kData))
    EXPECT_EQ(ReadFile(install / f), ReadFile(kData / f)) << f;

  const RunResult active = RunVelmo({"settings", "get", "Active"});
  ASSERT_EQ(active.status, 0) << active.err;
  // Drops the line end from the output. If there is nothing else, npos + 1 wraps to 0 and the name
  // is empty, which then fails the search.
  const std::string name = active.out.substr(0, active.out.find_last_not_of("\r\n") + 1);
  const std::vector<std::string> presets = PresetDisplays();
  EXPECT_NE(std::find(presets.begin(), presets.end(), name), presets.end()) << name;

  // A render without a display name shows the active preset.
  TempDir out;
  // No display is named here, and the trace tells which modules ran, which the picture alone would
  // not.
  const RunResult r =
      RunVelmo({"render", "--size", "64x48", "--frames", "30", "--out", (out / "a.png").string(),
                "--trace", (out / "trace.jsonl").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(out / "trace.jsonl").find("\"type\":\"Pattern\""), std::string::npos);
}

TEST(Presets, FirstRunKeepsTheUsersFiles) {
  IsolatedEnv env;
  WithPresets withPresets;
  // Both files take the names of shipped ones and must be written before the first run, or there
  // would be no conflict to resolve.
  const fs::path mine = env.dataHome() / "velmo" / "Settings" / (PresetDisplays()[0] + ".VLM");
  const fs::path picture = env.dataHome() / "velmo" / "Images" / "MARBLE.BMP";
  WriteFile(mine, "[Header]\r\nClearFirst=1\r\n[Line]\r\nUsed=1\r\n");
  WriteFile(picture, "my own picture");
  ASSERT_EQ(RunVelmo({"display", "list"}).status, 0);
  // Compared as a whole, so merging preset lines into the user's display would fail as well as
  // replacing it.
  EXPECT_EQ(ReadFile(mine), "[Header]\r\nClearFirst=1\r\n[Line]\r\nUsed=1\r\n");
  EXPECT_EQ(ReadFile(picture), "my own picture");
}

TEST(Presets, SwitchedOffAFirstRunMakesTheDefaultDisplays) {
  IsolatedEnv env;
  WithoutPresets off;
  const RunResult list = RunVelmo({"display", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The match is tied to the start of the output, so no preset may be listed ahead of the first
  // default display.
  EXPECT_EQ(list.out.rfind("[D] Audio\n", 0), 0u) << list.out;
  EXPECT_FALSE(fs::exists(env.dataHome() / "velmo" / "Images" / "MARBLE.BMP"));
}

// The share of the picture's most frequent colour.
double LargestColourShare(const RgbPicture& p) {
  std::map<uint32_t, int> count;
  int most = 0;
  // Each pixel raises its colour's count and the maximum follows along, so one pass is enough.
  for (uint32_t c : p.pixels) most = std::max(most, ++count[c]);
  // An empty picture counts as 1.0, a single colour, so a file that could not be read fails the
  // limit instead of passing it.
  return p.pixels.empty() ? 1.0 : static_cast<double>(most) / p.pixels.size();
}

class EveryPreset : public ::testing::TestWithParam<std::string> {};

// At 40 ms a frame, frames 50 and 75 are two and three seconds into the display.
TEST_P(EveryPreset, RendersLitAndChanging) {
  IsolatedEnv env;
  WithPresets withPresets;
  TempDir out;
  // The fixed seed makes each run draw the same frames, so a preset cannot pass or fail by chance.
  // Frame files are numbered from 1, which makes 75 the last one.
  const RunResult r = RunVelmo({"render", GetParam(), "--size", "160x120", "--frames", "75",
                                "--seed", "1", "--out", out.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const RgbPicture a = ReadPngPicture((out / "frame-000050.png").string());
  const RgbPicture b = ReadPngPicture((out / "frame-000075.png").string());
  // Checked first, because a missing picture would also differ from the other one.
  ASSERT_EQ(a.pixels.size(), 160u * 120u);
  ASSERT_EQ(b.pixels.size(), 160u * 120u);
  EXPECT_NE(a.pixels, b.pixels) << "the picture stands still";
  // No colour may cover more than 11,520 of the 19,200 pixels. A black or nearly empty picture
  // fails here.
  EXPECT_LE(LargestColourShare(a), 0.6);
  EXPECT_LE(LargestColourShare(b), 0.6);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "Aurora Veil"
// becomes "Aurora_Veil". The results must stay unique, so two presets may not differ in
// punctuation alone.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  // isalnum is undefined for negative values, hence the cast for bytes outside ASCII.
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The cases come from the files in data/, so a new preset gets its own test without a change here.
INSTANTIATE_TEST_SUITE_P(Presets, EveryPreset, ::testing::ValuesIn(PresetDisplays()), TestName);

}  // namespace
}  // namespace velmo::test
