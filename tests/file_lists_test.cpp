// File lists: case-insensitive masks, name order, in-turn and past-the-end picks.
#include <gtest/gtest.h>

#include "displays/context.h"
#include "engine/file_pick.h"
#include "engine/module_record.h"
#include "platform/file_lists.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// A mask has to cover the whole name: "*.PAL" fails on "fire.pal.bak" because text is left over,
// and "*.BMP" fails on "BMP" because the dot is not optional. Two stars in a row act like one, so
// in "**.w*p" they take "warp", and the later star takes the "R" of "WRP".
TEST(FileListsTest, MasksIgnoreCase) {
  struct {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {{"*.PAL", "fire.pal", true},
               {"*.PAL", "fire.PAL", true},
               {"*.PAL", "fire.pal.bak", false},
               {"a?c.*", "ABC.bmp", true},
               {"*", "x", true},
               {"*.BMP", "BMP", false},
               {"**.w*p", "warp.WRP", true}};
  for (const auto& c : cases)
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(FileListsTest, InTurnPicksAndPastTheEnd) {
  test::TempDir dir;
  // The files are created out of order, so the picks below show name order and not creation order.
  for (const char* n : {"b.PAL", "a.pal", "c.Pal", "notes.txt"}) test::WriteFile(dir / n, "x");
  std::filesystem::create_directories(dir / "sub.pal");  // folders never match
  std::string pattern = (dir.path() / "*.PAL").string();
  EXPECT_EQ(CountFiles(pattern.c_str()), 3);

  Context ctx;
  char buf[kPathSize];
  std::vector<std::string> picks;
  // In name order the matches are a.pal, b.PAL and c.Pal. Picking in turn starts at the second
  // one, so four picks use positions 1, 2, 0 and 1.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(PickFile(ctx, pattern.c_str(), buf, 0), 1);
    picks.push_back(std::filesystem::path(buf).filename().string());
  }
  EXPECT_EQ(picks, (std::vector<std::string>{"b.PAL", "c.Pal", "a.pal", "b.PAL"}));

  // Index 5 is beyond the three matches, yet a file is still returned.
  ASSERT_EQ(NthFile(pattern.c_str(), buf, 5), 1);
  EXPECT_EQ(std::filesystem::path(buf).filename(), "c.Pal");
}

TEST(FileListsTest, EmptyFolderGivesNothing) {
  test::TempDir dir;
  Context ctx;
  std::string pattern = (dir.path() / "*.WRP").string();
  char buf[kPathSize] = "unchanged";
  // NthFile leaves the buffer alone when nothing matches, while PickFile empties it. The order of
  // these checks matters, because PickFile destroys the text that the first one looks for.
  EXPECT_EQ(NthFile(pattern.c_str(), buf, 0), 0);
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_EQ(PickFile(ctx, pattern.c_str(), buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(ForEachFile(
                pattern.c_str(), [](const FileMatch&, void*) { return 1; }, nullptr),
            0);
  // A folder that does not exist counts as empty and is not an error.
  EXPECT_EQ(CountFiles("/no/such/folder/*.BMP"), 0);
}

TEST(FileListsTest, ForEachStopsWhenVisitorSaysSo) {
  test::TempDir dir;
  for (const char* n : {"1.bmp", "2.bmp", "3.bmp"}) test::WriteFile(dir / n, "x");
  int seen = 0;
  std::string pattern = (dir.path() / "*.bmp").string();
  EXPECT_EQ(
      ForEachFile(
          pattern.c_str(),
          [](const FileMatch&, void* d) { return ++*static_cast<int*>(d) < 2 ? 1 : 0; }, &seen),
      1);
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace velmo
