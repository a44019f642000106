// Display files: the stored form (order, tokens, separators, CRLF), the reader's rules for
// gaps, partial lines, planes and sequences, names, palettes and the refused values.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "display_test_support.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"
#include "displays/sequence.h"
#include "raster/palette.h"

namespace velmo::test {
namespace {

using Lines = std::vector<std::string>;

// Builds modules in memory, saves them and compares the file line by line, or writes a file by
// hand, loads it and inspects the modules, planes, palettes and sequence in ctx. SetControl fills
// the five numbers of one control slot in the order a control line stores them: source, value, low
// end, high end, rate. Saving replaces known folders in paths with single token bytes and writes
// backslashes, and loading undoes both. Where a test saves and loads back, it first clears or
// changes the state in ctx, so that what it then finds must have come from the file.
void SetControl(ModuleRecord* r, int slot, int32_t source, int32_t value, int32_t lo, int32_t hi,
                int32_t rate) {
  ControlTable& c = r->controls;
  c.source[slot] = source;
  c.value[slot] = value;
  c.lo[slot] = lo;
  c.hi[slot] = hi;
  c.rate[slot] = rate;
}

class DisplayFileTest : public DisplayTest {};

TEST_F(DisplayFileTest, WorkedExampleSavesExactlyTheseLinesInThisOrder) {
  for (int k = 0; k < 3; ++k) AddModule(ctx, ModuleType::Plane);
  ModuleRecord* line = AddModule(ctx, ModuleType::Line);
  // Plane 0 alone is in use, so of the three plane modules just [Plane #1] is written.
  ctx.planeInUse[0] = 1;
  ctx.clearFirst = 1;
  int sym = ControlSlot(line, "Symmetry", 1, 20, 1, 20, 3, 10);
  // These numbers differ from the control's defaults, which is why the file gets a Symmetry line.
  SetControl(line, sym, 2, 5, 2, 8, 10);
  ModuleRecord* plane1 = ctx.lists.Head(ModuleType::Plane);
  int dur = ControlSlot(plane1, "Duration", 0, 600, 0, 600, 16, 10);
  SetControl(plane1, dur, 0, 30, 0, 600, 10);
  // Saving turns the palette folder into the byte 0x81 and the slash after it into a backslash.
  CopyText(plane1->palettePath, std::string(ctx.folders.palette) + "/*.PAL");

  char name[kDisplayNameSize] = "Example";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  const std::string palettePath = std::string("PalettePath=\x81") + "\\*.PAL";
  // Sections follow the order of module types, not of creation: Line comes before the plane
  // although the planes were added first.
  EXPECT_EQ(FileLines(FileOf("Example")),
            (Lines{"[Header]", "Magic=1761624576", "ClearFirst=1", "[Line]", "Used=1", "Plane=0",
                   "Symmetry=2 5 2 8 10", "[Plane #1]", "Used=1", palettePath,
                   "Duration=0 30 0 600 10"}));
  std::string bytes = ReadFile(FileOf("Example"));
  EXPECT_EQ(bytes.rfind("[Header]\r\nMagic=1761624576\r\nClearFirst=1\r\n", 0), 0u);
  // The first line feed must be the second half of the first CRLF pair, so no bare line feed comes
  // before it.
  EXPECT_EQ(bytes.find('\n', 0), bytes.find("\r\n", 0) + 1);  // CRLF line ends
}

TEST_F(DisplayFileTest, SequencerDisplaySavesItsItems) {
  AddModule(ctx, ModuleType::Sequencer);
  // Each row holds name, seconds and a Y or N for clearing first; the final 1 asks for ordered
  // play.
  RebuildSequence(ctx.displays.sequence, {{"[D] Line", "16", "Y"}, {"Example", "30", "N"}}, 1);
  char name[kDisplayNameSize] = "Seq";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  // Item n takes two keys: n holds the name, nA the seconds and the clear flag. Row two's 30 and N
  // become 1A=30 0.
  EXPECT_EQ(
      FileLines(FileOf("Seq")),
      (Lines{"[Header]", "Magic=1761624576", "ClearFirst=0", "[Sequencer]", "Used=1", "Plane=0",
             "SeqItems=2", "OrderedPlay=1", "0=[D] Line", "0A=16 1", "1=Example", "1A=30 0"}));

  // Emptied first, so the items checked below must come from the file.
  ctx.displays.sequence.items.clear();
  ASSERT_EQ(LoadDisplay(ctx, "Seq"), 1);
  const Sequence& seq = ctx.displays.sequence;
  ASSERT_EQ(seq.Count(), 2u);
  EXPECT_STREQ(seq.items[1].displayName, "Example");
  EXPECT_EQ(seq.items[1].seconds, 30);
  EXPECT_EQ(seq.items[1].clearFirst, 0);
  EXPECT_EQ(seq.orderedPlay, 1);

  // Every row removed: Used and Plane only, read back as an empty sequence.
  RebuildSequence(ctx.displays.sequence, {}, 1);
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  EXPECT_EQ(FileLines(FileOf("Seq")), (Lines{"[Header]", "Magic=1761624576", "ClearFirst=0",
                                             "[Sequencer]", "Used=1", "Plane=0"}));
  ASSERT_EQ(LoadDisplay(ctx, "Seq"), 1);
  EXPECT_EQ(ctx.displays.sequence.Count(), 0u);
}

TEST_F(DisplayFileTest, SequenceItemsDefaultAndHostileCountsStayBounded) {
  // Item 0 lacks the clear flag and gets 1, item 1 has unreadable seconds and gets 16, and item 2
  // has no keys at all but still counts, with an empty name.
  WriteDisplay("Seq", "[Sequencer]\nUsed=1\nSeqItems=3\n0=A\n0A=20\n1=B\n1A=x\n");
  ASSERT_EQ(LoadDisplay(ctx, "Seq"), 1);
  const Sequence& seq = ctx.displays.sequence;
  ASSERT_EQ(seq.Count(), 3u);
  EXPECT_EQ(seq.items[0].seconds, 20);
  EXPECT_EQ(seq.items[0].clearFirst, 1);
  EXPECT_EQ(seq.items[1].seconds, 16);
  EXPECT_STREQ(seq.items[2].displayName, "");
  EXPECT_EQ(seq.orderedPlay, 0);

  // The stored count is cut to kMaxSequenceItems, so a file cannot ask for two billion entries.
  WriteDisplay("Huge", "[Sequencer]\nUsed=1\nSeqItems=2000000000\n0=A\n");
  ASSERT_EQ(LoadDisplay(ctx, "Huge"), 1);
  EXPECT_EQ(ctx.displays.sequence.Count(), static_cast<uint32_t>(kMaxSequenceItems));
}

TEST_F(DisplayFileTest, SequencerDiscardsTheModulesOfEarlierTypes) {
  WriteDisplay("Seq",
               "[Line]\nUsed=1\n[Warp]\nUsed=1\n[Sequencer]\nUsed=1\nSeqItems=1\n0=A\n"
               "[Random]\nUsed=1\n");
  ASSERT_EQ(LoadDisplay(ctx, "Seq"), 1);
  // Even the plane modules go, so the three-plane rule does not hold for a display with a
  // sequencer.
  for (ModuleType t : {ModuleType::Line, ModuleType::Warp, ModuleType::Plane})
    EXPECT_EQ(Count(t), 0) << ModuleTypeName(t);
  EXPECT_EQ(Count(ModuleType::Sequencer), 1);
  EXPECT_EQ(Count(ModuleType::Random), 1);  // types after the sequencer are still read
}

TEST_F(DisplayFileTest, AGapEndsTheListOfAType) {
  // The first section of a type has no number and the second is numbered 1. Bitmap2 without
  // Bitmap1 is not reached, and Star1 with Used=0 ends the stars before Star2.
  WriteDisplay("Gap",
               "[Header]\nMagic=5\n[Bitmap]\nUsed=1\n[Bitmap2]\nUsed=1\n"
               "[Star]\nUsed=1\n[Star1]\nUsed=0\n[Star2]\nUsed=1\n");
  ASSERT_EQ(LoadDisplay(ctx, "Gap"), 1);
  EXPECT_EQ(Count(ModuleType::Bitmap), 1);
  EXPECT_EQ(Count(ModuleType::Star), 1);
}

TEST_F(DisplayFileTest, PartialAndGarbledControlLines) {
  struct Case {
    const char* line;
    // The control's own defaults are source 0, value 16, range 1..1000 and rate 10; they fill
    // whatever a line leaves out.
    int32_t source, value, lo, hi, rate;
  } cases[] = {
      {"2 5", 2, 5, 1, 1000, 10},
      {"x 5", 0, 16, 1, 1000, 10},
      {" -0  +20 3 9 7", 0, 20, 3, 9, 7},
      {"2 5000 1 2 3", 2, 16, 1, 2, 3},         // clamped value
      {"1 30 5 0 4 99 98", 1, 30, 5, 1000, 4},  // hi 0 is below min: clamped to max
      {"", 0, 16, 1, 1000, 10},
  };
  for (const Case& c : cases) {
    // An unknown control and an unknown section must be passed over without failing the load.
    WriteDisplay("C", std::string("[Random]\nUsed=1\nDuration=") + c.line +
                          "\nUnknown Control=1 2 3 4 5\n[Nowhere]\nUsed=1\n");
    ASSERT_EQ(LoadDisplay(ctx, "C"), 1) << c.line;
    const ControlTable& t = ctx.lists.Head(ModuleType::Random)->controls;
    // Slot 8 is where a Random module keeps its Duration.
    EXPECT_EQ((std::vector<int32_t>{t.source[8], t.value[8], t.lo[8], t.hi[8], t.rate[8]}),
              (std::vector<int32_t>{c.source, c.value, c.lo, c.hi, c.rate}))
        << c.line;
  }
}

TEST_F(DisplayFileTest, ThreePlaneModulesAfterEveryLoad) {
  // The three texts give no plane, one plane and five planes; each must end as exactly three,
  // numbered 0 to 2.
  for (const char* text : {"[Header]\n", "[Line]\nUsed=1\n[Plane #1]\nUsed=1\n",
                           "[Plane]\nUsed=1\n[Plane1]\nUsed=1\n[Plane2]\nUsed=1\n[Plane3]\nUsed="
                           "1\n[Plane4]\nUsed=1\n"}) {
    WriteDisplay("P", text);
    ASSERT_EQ(LoadDisplay(ctx, "P"), 1) << text;
    ASSERT_EQ(Count(ModuleType::Plane), 3) << text;
    uint32_t k = 0;
    for (ModuleRecord* r = ctx.lists.Head(ModuleType::Plane); r != nullptr;
         r = r->next.get(), ++k) {
      EXPECT_EQ(r->plane, k);
      // A plane without a stored palette gets the search pattern for the whole palette folder.
      EXPECT_EQ(std::string(r->palettePath), std::string(ctx.folders.palette) + "/*.PAL");
    }
  }
}

TEST_F(DisplayFileTest, ModuleAtDefaultsIsWrittenAsUsedAndPlaneOnly) {
  ModuleRecord* r = AddModule(ctx, ModuleType::Random);
  r->plane = 1;
  // Plane 1 is in use but no plane module exists, so no plane section follows.
  ctx.planeInUse[1] = 1;
  char name[kDisplayNameSize] = "Plain";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  EXPECT_EQ(FileLines(FileOf("Plain")), (Lines{"[Header]", "Magic=1761624576", "ClearFirst=0",
                                               "[Random]", "Used=1", "Plane=1"}));
}

TEST_F(DisplayFileTest, SanitisedNamesAndTheActiveDisplay) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"My/Display?", "My_Display_"},
               {"[D] Line", "[D] Line"},
               {"a\\b:c*d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
               {"$%'-_@ ~`!(){.}^#&+,;=[]", "$%'-_@ ~`!(){.}^#&+,;=[]"},
               {"caf\xc3\xa9\t", "caf___"}};
  for (const auto& c : cases) {
    char name[kDisplayNameSize];
    CopyText(name, c.in);
    SanitizeDisplayName(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  AddModule(ctx, ModuleType::Random);
  char name[kDisplayNameSize] = "My/Display?";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  // The name is corrected in the caller's own buffer, so the caller must go on with the changed
  // name to find the file.
  EXPECT_STREQ(name, "My_Display_");
  EXPECT_TRUE(std::filesystem::exists(FileOf("My_Display_")));
  EXPECT_EQ(ReadActiveDisplay(ctx), "My_Display_");

  // Saving elsewhere leaves "Active" alone.
  TempDir elsewhere;
  char other[kDisplayNameSize] = "Other";
  // The folder is handed over with its closing slash.
  ASSERT_EQ(SaveDisplay(ctx, other, (elsewhere.path().string() + "/").c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "Other.VLM"));
  EXPECT_EQ(ReadActiveDisplay(ctx), "My_Display_");
}

TEST_F(DisplayFileTest, TokensAndSeparators) {
  CopyText(ctx.folders.image, "/data/Images");
  CopyText(ctx.folders.blends, "/data/Images/Blends");
  CopyText(ctx.folders.palette, "/data/PALETTES");
  // An unset folder must be skipped: an empty prefix would match any path.
  CopyText(ctx.folders.warp, "");
  struct {
    const char* path;
    const char* tokenised;
  } cases[] = {{"/data/Images/a.bmp", "\x80/a.bmp"},
               {"/DATA/images/Blends/x.bmp", "\x80/Blends/x.bmp"},  // image folder comes first
               {"/data/palettes/p.pal", "\x81/p.pal"},
               {"/data/Warps/w.wrp", "/data/Warps/w.wrp"},  // folder not set: kept
               {"/x/data/Images/data/Images/b", "/x\x80\x80/b"},
               {"", ""}};
  for (const auto& c : cases) {
    char path[kPathSize];
    CopyText(path, c.path);
    TokenizePath(ctx, path, sizeof path);
    EXPECT_STREQ(path, c.tokenised) << c.path;
  }
  struct {
    const char* stored;
    const char* expanded;
  } expansions[] = {{"\x80/a.bmp", "/data/Images/a.bmp"},
                    {"\x83/w.wrp", "\x83/w.wrp"},  // warp folder empty: unchanged
                    {"/a\x80/b", "/a\x80/b"},      // only a leading token
                    {"\x84", "/data/Images/Blends"}};
  for (const auto& e : expansions) {
    char path[kPathSize];
    CopyText(path, e.stored);
    ExpandPathToken(ctx, path, sizeof path);
    EXPECT_STREQ(path, e.expanded) << e.stored;
  }
}

TEST_F(DisplayFileTest, ImagePathsSurviveAMovedImageFolder) {
  ModuleRecord* bitmap = AddModule(ctx, ModuleType::Bitmap);
  ctx.planeInUse[0] = 1;
  const std::string original = std::string(ctx.folders.image) + "/sub/pic.bmp";
  CopyText(bitmap->bitmapPath, original);
  char name[kDisplayNameSize] = "Pic";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  // The file stores the token in place of the absolute folder, which is what lets the path follow
  // a moved folder.
  const std::string stored = std::string("BitmapPath=\x80") + "\\sub\\pic.bmp";
  Lines lines = FileLines(FileOf("Pic"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), stored), lines.end());

  ASSERT_EQ(LoadDisplay(ctx, "Pic"), 1);
  EXPECT_EQ(std::string(ctx.lists.Head(ModuleType::Bitmap)->bitmapPath), original);
  // The file is not touched; changing the folder setting alone must lead the same stored path to
  // the new place.
  CopyText(ctx.folders.image, "/moved/Pictures");
  ASSERT_EQ(LoadDisplay(ctx, "Pic"), 1);
  EXPECT_STREQ(ctx.lists.Head(ModuleType::Bitmap)->bitmapPath, "/moved/Pictures/sub/pic.bmp");
}

TEST_F(DisplayFileTest, FileWrittenElsewhereLoads) {
  // As another system writes it: CRLF, backslashes, token bytes, odd case, no Magic.
  const std::string text = std::string("[header]\r\nclearfirst=1\r\n\r\n[BITMAP]\r\nused=1\r\n") +
                           "plane=2\r\nbitmappath=\x80\\Sub Dir\\a.BMP\r\nalpha=C:\\x\\m.bmp\r\n" +
                           "[Bitmap]\r\nUsed=0\r\n[Plane #3]\r\nPalettePath=\x81\\fire.pal\r\n";
  WriteFile(FileOf("Win"), text);
  ASSERT_EQ(LoadDisplay(ctx, "Win"), 1);
  const ModuleRecord* b = ctx.lists.Head(ModuleType::Bitmap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->plane, 2u);
  EXPECT_EQ(std::string(b->bitmapPath), std::string(ctx.folders.image) + "/Sub Dir/a.BMP");
  // A path outside the known folders keeps its drive letter; its backslashes alone are turned.
  EXPECT_STREQ(b->alphaPath, "C:/x/m.bmp");
  EXPECT_EQ(ctx.clearFirst, 1);
  EXPECT_EQ(ctx.planeInUse[2], 1);
  EXPECT_EQ(std::string(ctx.lists.Head(ModuleType::Plane)->next->next->palettePath),
            std::string(ctx.folders.palette) + "/fire.pal");
  EXPECT_STREQ(ctx.displays.currentName, "Win");
  // The name is also copied to the sound block, so both places must agree after a load.
  EXPECT_STREQ(ctx.Sound().displayName, "Win");
}

TEST_F(DisplayFileTest, MissingFileChangesNothingButTheName) {
  AddModule(ctx, ModuleType::Star);
  EXPECT_EQ(LoadDisplay(ctx, "Nothing Here"), 0);
  EXPECT_EQ(Count(ModuleType::Star), 1);
  // The current name changes even though the load fails, while the modules stay as they were.
  EXPECT_STREQ(ctx.displays.currentName, "Nothing Here");
  // A folder that bears the display's file name must count as no display.
  std::filesystem::create_directories(FileOf("A Folder"));
  EXPECT_EQ(LoadDisplay(ctx, "A Folder"), 0);
}

TEST_F(DisplayFileTest, PlaneValuesOutsideTheThreePlanesReadAsPlaneZero) {
  WriteDisplay("Far",
               "[Star]\nUsed=1\nPlane=7\n[Star1]\nUsed=1\nPlane=-1\n[Star2]\nUsed=1\n"
               "Plane=2\n[Star3]\nUsed=1\nPlane=3\n");
  ASSERT_EQ(LoadDisplay(ctx, "Far"), 1);
  std::vector<uint32_t> planes;
  for (ModuleRecord* r = ctx.lists.Head(ModuleType::Star); r != nullptr; r = r->next.get())
    planes.push_back(r->plane);
  // 7, -1 and 3 become plane 0 rather than the nearest valid plane; 2 is the highest plane and
  // stays.
  EXPECT_EQ(planes, (std::vector<uint32_t>{0, 0, 2, 0}));
  EXPECT_EQ(ctx.planeInUse[1], 0);
}

TEST_F(DisplayFileTest, PlugInNamesOutsideThePlugInsFolderAreRefused) {
  // An empty file inside the folder is reached but is no library.
  test::WriteFile(std::filesystem::path(ctx.folders.plugins) / "good.so", "");
  struct {
    const char* value;
    const char* reason;
  } cases[] = {{"good.so", "could not be loaded"},
               {"../good.so", "refused"},
               {"sub/good.so", "refused"},
               {"..\\x\\good.so", "refused"},
               {"/tmp/good.so", "refused"},
               {"missing.so", "could not be loaded"},
               {"", "names no library"}};
  for (const auto& c : cases) {
    WriteDisplay("Plug", std::string("[Star]\nUsed=1\n[Plug-In]\nUsed=1\nPluginPath=") + c.value +
                             "\n[Random]\nUsed=1\n");
    EXPECT_EQ(LoadDisplay(ctx, "Plug"), 0) << c.value;
    EXPECT_NE(ctx.displays.lastError.find(c.reason), std::string::npos)
        << c.value << ": " << ctx.displays.lastError;
    {
      EXPECT_NE(ctx.displays.lastError.find("Plug.VLM"), std::string::npos);
      // Sections load in type order, Star before Plug-In before Random, so the star is already
      // there and Random is not reached.
      EXPECT_EQ(Count(ModuleType::Random), 0) << "loading stops at the refused section";
      EXPECT_EQ(Count(ModuleType::Star), 1);
    }
  }
}

TEST_F(DisplayFileTest, CustomPalettesRoundTripAndBadKeysChangeNothing) {
  for (int k = 0; k < 3; ++k) AddModule(ctx, ModuleType::Plane);
  ModuleRecord* plane2 = ctx.lists.Head(ModuleType::Plane)->next.get();
  int custom = ControlSlot(plane2, "Custom Palette", 0, 1, 0, 1, 0, 10, 0);
  ASSERT_EQ(custom, 0) << "the custom-palette switch lives in slot 0";
  plane2->controls.value[0] = 1;
  // A module has to sit on plane 1 and the plane be marked in use, or its section is not written.
  AddModule(ctx, ModuleType::Star)->plane = 1;
  ctx.planeInUse[1] = 1;
  PlanePalette& display = ctx.palette.planes[1].display;
  // The channels differ from each other so that swapped ones would show. i * 7 wraps at 256: entry
  // 37 gives 259, stored as 3.
  for (int i = 0; i < kPaletteEntries; ++i)
    display[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                  static_cast<uint8_t>(i * 7), 0};
  char name[kDisplayNameSize] = "Colours";
  ASSERT_EQ(SaveDisplayToSettings(ctx, name), 1);
  Lines lines = FileLines(FileOf("Colours"));
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l); };
  ASSERT_NE(at("[PlaneCol2]"), lines.end());
  // The section line and its 24 keys fill offsets 0 to 24, so the next section starts at 25.
  EXPECT_EQ(at("[PlaneCol2]") + 25, at("[Plane #2]"));  // 24 keys, then the plane's section
  EXPECT_EQ(at("[Plane #1]"), lines.end());             // plane 0 is not in use

  // A copy is needed because display refers to the live palette, which the next line clears.
  const PlanePalette saved = display;
  ctx.palette.planes[1] = PlanePalettes{};
  ASSERT_EQ(LoadDisplay(ctx, "Colours"), 1);
  for (int i = 0; i < kPaletteEntries; ++i) {
    EXPECT_EQ(ctx.palette.planes[1].display[i].red, saved[i].red);
    EXPECT_EQ(ctx.palette.planes[1].custom[i].blue, saved[i].blue);
    // Loading fills the custom palette as well and sets each entry's flag to 1, although the flags
    // were 0 when saved.
    EXPECT_EQ(ctx.palette.planes[1].custom[i].flags, 1);
  }

  // One broken checksum: the palettes stay as they are.
  std::string text = ReadFile(FileOf("Colours"));
  size_t key = text.find("Custom5=");
  ASSERT_NE(key, std::string::npos);
  // Custom5= is eight characters long, so this is the first character of its value. The swap
  // between 0 and 1 makes sure it really changes.
  text[key + 8] = text[key + 8] == '0' ? '1' : '0';
  WriteFile(FileOf("Colours"), text);
  ctx.palette.planes[1] = PlanePalettes{};
  // One bad key rejects the whole palette: the function returns 0 and the cleared entries stay
  // cleared, including those the other keys could have filled.
  EXPECT_EQ(ReadCustomPalette(ctx, FileOf("Colours").string(), 1), 0);
  EXPECT_EQ(ctx.palette.planes[1].display, PlanePalette{});
}

TEST_F(DisplayFileTest, DisplayHasSectionTellsPlayersApart) {
  WriteDisplay("R", "[Random]\nUsed=1\n");
  WriteDisplay("S", "[Sequencer]\nUsed=3\n");
  EXPECT_EQ(DisplayHasSection(ctx, "R", "Random"), 1);
  EXPECT_EQ(DisplayHasSection(ctx, "R", "Sequencer"), 0);
  // The answer is the number stored under Used, here 3, not a plain yes or no, and the section
  // name matches in any case. A missing section or file gives 0.
  EXPECT_EQ(DisplayHasSection(ctx, "S", "sequencer"), 3);
  EXPECT_EQ(DisplayHasSection(ctx, "None", "Random"), 0);
}

}  // namespace
}  // namespace velmo::test
