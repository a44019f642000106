// The palette designer: each operation's arithmetic and limits, and the masks every
// operation must respect (channel masks, stencils, the selection).
#include "raster/palette_designer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "displays/context.h"
#include "support/test_env.h"

namespace velmo {
namespace {

// Any index other than 0 or 1 reads blue, so callers keep to 0..2. The same number is cast to a
// Channel in the mask test, so this order has to stay in step with that type.
uint8_t Ch(const PaletteEntry& e, int ch) {
  return ch == 0 ? e.red : ch == 1 ? e.green : e.blue;
}

// The designer is built on ctx, so ctx must stay declared first: members are constructed in
// declaration order and destroyed in reverse.
struct DesignerFixture : ::testing::Test {
  Context ctx;
  PaletteDesigner designer{ctx};

  // Seeding before filling gives the same noise on every call. The loops over Operations() call
  // this again by hand, so one operation's result does not become the next one's input.
  void SetUp() override {
    ctx.random.Seed(99);
    for (int p = 0; p < kPlaneCount; ++p)
      for (int i = 0; i < kPaletteEntries; ++i)
        ctx.palette.planes[p].display[i] = {uint8_t(ctx.random.Next()), uint8_t(ctx.random.Next()),
                                            uint8_t(ctx.random.Next()), 1};
    designer.Open();
  }
  PlanePalette& display() { return designer.display(); }
};

// Every operation that edits colours, by name.
std::vector<std::pair<std::string, std::function<void(PaletteDesigner&)>>> Operations() {
  // An entry is a whole gesture: copies and merges end with the mouse release, slider drags with
  // EndSliderDrag. The tests choose what to skip by these names, so renaming one also means
  // changing the skip conditions.
  return {
      {"Negative", [](PaletteDesigner& d) { d.Negative(); }},
      {"Smooth", [](PaletteDesigner& d) { d.Smooth(); }},
      {"Rough", [](PaletteDesigner& d) { d.Rough(); }},
      {"Shift", [](PaletteDesigner& d) { d.Shift(); }},
      {"Gradient", [](PaletteDesigner& d) { d.Gradient(); }},
      {"Reverse", [](PaletteDesigner& d) { d.Reverse(); }},
      {"Copy To",
       [](PaletteDesigner& d) {
         // The button arms the copy with the range selected by the caller. The range chosen next
         // is the target, and the copy itself happens on release.
         d.CopyTo();
         d.SelectRange(100, 180);
         d.MouseReleased();
       }},
      {"Merge To",
       [](PaletteDesigner& d) {
         // The plane changes between the button and the release, so the result lands on plane 1.
         // Callers therefore have to compare more than plane 0.
         d.MergeTo();
         d.ChoosePlane(1);
         d.SelectRange(3, 50);
         d.MouseReleased();
       }},
      {"RandomWalk", [](PaletteDesigner& d) { d.RandomWalk(16, 16, 16); }},
      {"RandomWander", [](PaletteDesigner& d) { d.RandomWander(16, 16, 16); }},
      {"RandomSparkle", [](PaletteDesigner& d) { d.RandomSparkle(16, 16, 16); }},
      {"RandomPeak", [](PaletteDesigner& d) { d.RandomPeak(); }},
      {"Random x4",
       [](PaletteDesigner& d) {
         // A call moves on to the next style, so repeated calls exercise several styles under one
         // mask.
         for (int i = 0; i < 4; ++i) d.Random();
       }},
      {"single-entry slider",
       [](PaletteDesigner& d) {
         // This replaces the caller's selection with entry 40 alone, the case where the sliders
         // set the colour directly.
         d.SelectRange(40, 40);
         d.MoveSliders(1, 2, 3);
         d.EndSliderDrag();
       }},
      {"range slider",
       [](PaletteDesigner& d) {
         // The first call only fixes the starting positions. The second scales the range from
         // them: red by 180/100, green by 30/100 and blue by 255/100.
         d.MoveSliders(100, 100, 100);
         d.MoveSliders(180, 30, 255);
         d.EndSliderDrag();
       }},
  };
}

// With one channel masked, that channel must stay the same in the display palettes of the three
// planes, whichever plane the operation writes to.
TEST_F(DesignerFixture, ChannelMasksHoldForEveryOperation) {
  for (int masked = 0; masked < 3; ++masked) {
    for (auto& [name, op] : Operations()) {
      SetUp();
      PaletteDesigner designer(ctx);
      designer.Open();
      designer.SelectRange(5, 220);
      designer.SetChannelMask(static_cast<Channel>(masked), true);
      PlanePalettes before[3] = {ctx.palette.planes[0], ctx.palette.planes[1],
                                 ctx.palette.planes[2]};
      op(designer);
      bool changedOther = false;
      for (int p = 0; p < kPlaneCount; ++p)
        for (int i = 0; i < kPaletteEntries; ++i) {
          const PaletteEntry& now = ctx.palette.planes[p].display[i];
          ASSERT_EQ(Ch(now, masked), Ch(before[p].display[i], masked))
              << name << " channel " << masked << " plane " << p << " entry " << i;
          // The masked channel has just been found equal, so a difference here comes from the rest
          // of the entry.
          changedOther |= now != before[p].display[i];
        }
      // Without this, an operation that did nothing at all would pass the mask check.
      EXPECT_TRUE(changedOther) << name << " changed nothing";
    }
  }
}

TEST_F(DesignerFixture, StencilledEntriesKeepTheirColours) {
  for (auto& [name, op] : Operations()) {
    // Reverse looks only at the stencil of the lower entry of a pair, so a stencilled upper entry
    // may still change. The two random operations are not held to this rule here either.
    if (name == "RandomSparkle" || name == "Random x4" || name == "Reverse") continue;
    SetUp();
    PaletteDesigner designer(ctx);
    designer.Open();
    // UnStencil clears flags only inside the selection, so everything is selected first. Otherwise
    // flags outside the range would survive and blur what is being tested.
    designer.SelectRange(0, 235);
    designer.UnStencil();
    for (int i = 0; i < kPaletteEntries; i += 3) designer.state().stencil[0].flag[i] = 1;
    // Merge To writes to plane 1, so that plane needs the same flags. Plane 2 gets none, which is
    // why the check below stops at plane 1.
    designer.state().stencil[1] = designer.state().stencil[0];
    designer.SelectRange(5, 220);
    PlanePalettes before[3] = {ctx.palette.planes[0], ctx.palette.planes[1], ctx.palette.planes[2]};
    op(designer);
    for (int p = 0; p < 2; ++p)
      for (int i = 0; i < kPaletteEntries; i += 3)
        ASSERT_EQ(ctx.palette.planes[p].display[i], before[p].display[i]) << name << " entry " << i;
  }
}

TEST_F(DesignerFixture, UnselectedEntriesKeepTheirColours) {
  for (auto& [name, op] : Operations()) {
    // rfind with position 0 is a starts-with test. The skipped operations select a range of their
    // own, so the range 30..60 set below would not describe what they may touch.
    if (name.rfind("Copy", 0) == 0 || name.rfind("Merge", 0) == 0 || name == "single-entry slider")
      continue;
    SetUp();
    PaletteDesigner designer(ctx);
    designer.Open();
    // The reference is taken before the operation runs. It stays the right palette because the
    // operations left after the skip do not choose another plane.
    PlanePalette& display = designer.display();
    designer.SelectRange(0, 235);
    designer.UnStencil();
    designer.SelectRange(30, 60);
    PlanePalette before = display;
    op(designer);
    for (int i = 0; i < kPaletteEntries; ++i)
      if (i < 30 || i > 60) {
        ASSERT_EQ(display[i], before[i]) << name << " entry " << i;
      }
  }
}

// Entries 0 and 235 have a neighbour on one side only. Smooth and Rough leave them alone, and
// Stencil(true) does not count them as peaks even when they are the brightest.
TEST_F(DesignerFixture, EndEntriesNeverChangeUnderSmoothRoughAndPeakStencil) {
  designer.SelectRange(0, 235);
  PlanePalette before = display();
  designer.Smooth();
  for (int k = 0; k < 20; ++k) designer.Rough();
  EXPECT_EQ(display()[0], before[0]);
  EXPECT_EQ(display()[235], before[235]);
  // Peaks everywhere: the odd entries bright, the even ones dark.
  for (int i = 0; i < kPaletteEntries; ++i)
    display()[i] = i % 2 ? PaletteEntry{200, 200, 200, 1} : PaletteEntry{10, 10, 10, 1};
  // Entry 234 is brighter than 233 (255 against 10) but only equals 235, and it must not count as
  // a peak.
  display()[0] = display()[234] = display()[235] = {255, 255, 255, 1};
  display()[233] = {10, 10, 10, 1};
  designer.Stencil(true);
  // A reference into the live state, so the checks after the later Stencil and UnStencil calls
  // read the new flags.
  const EntryMask& stencil = designer.state().stencil[0];
  EXPECT_EQ(stencil.flag[0], 0);
  EXPECT_EQ(stencil.flag[234], 0);
  EXPECT_EQ(stencil.flag[235], 0);
  EXPECT_EQ(stencil.flag[1], 0);  // entry 0 is brighter
  EXPECT_EQ(stencil.flag[3], 1);
  EXPECT_EQ(stencil.flag[2], 0);
  EXPECT_EQ(stencil.flag[231], 1);
  designer.Stencil(false);
  EXPECT_EQ(stencil.flag[0], 1);
  EXPECT_EQ(stencil.flag[235], 1);
  // Only the selected part is cleared: entry 100 loses its flag, while 101, just outside, keeps
  // it.
  designer.SelectRange(0, 100);
  designer.UnStencil();
  EXPECT_EQ(stencil.flag[100], 0);
  EXPECT_EQ(stencil.flag[101], 1);
}

// A range of two has nothing between its ends, so nothing changes. Over 10..12 the middle entry
// takes the truncated mean: red (10 + 21) / 2 = 15 and green (100 + 0) / 2 = 50, while masked blue
// stays 77. Entry 11 is written although it is not selected.
TEST_F(DesignerFixture, GradientNeedsADistanceOfTwo) {
  display()[10] = {10, 100, 255, 1};
  display()[11] = {77, 77, 77, 1};
  display()[12] = {21, 0, 0, 1};
  PlanePalette before = display();
  designer.SelectRange(10, 11);
  designer.Gradient();
  EXPECT_EQ(display(), before);
  designer.SetChannelMask(kBlue, true);
  designer.SelectRange(10, 12);
  designer.SetSelected(11, false);  // only first and last matter
  designer.Gradient();
  EXPECT_EQ(display()[11], (PaletteEntry{15, 50, 77, 1}));
  EXPECT_EQ(display()[10], before[10]);
  EXPECT_EQ(display()[12], before[12]);
}

// The weights are 1, 3, 1 over 5 and the pass runs upward in place. Working from the old colours
// would give entry 6 the value 100 / 5 = 20 instead of 12.
TEST_F(DesignerFixture, SmoothUsesTheAlreadySmoothedLeftNeighbour) {
  for (int i = 0; i < kPaletteEntries; ++i) display()[i] = {0, 0, 0, 1};
  display()[5] = {100, 100, 100, 1};
  designer.SelectRange(5, 6);
  designer.Smooth();
  EXPECT_EQ(display()[5].red, 60);  // (0 + 300 + 0) / 5
  EXPECT_EQ(display()[6].red, 12);  // (60 + 0 + 0) / 5
}

// Over 10..15 the pairs are 10/15, 11/14 and 12/13. The flag on 11 holds the second pair, and the
// other two swap.
TEST_F(DesignerFixture, ReverseProtectsPairsByTheLowerEntry) {
  for (int i = 0; i < kPaletteEntries; ++i) display()[i] = {uint8_t(i), 0, 0, 1};
  designer.SelectRange(10, 11);
  designer.Reverse();
  EXPECT_EQ(display()[10].red, 10);  // distance 1: nothing
  designer.SelectRange(10, 15);
  designer.state().stencil[0].flag[11] = 1;  // protects the pair 11 / 14
  designer.state().stencil[0].flag[15] = 1;  // the upper entry of a pair protects nothing
  designer.Reverse();
  std::vector<int> reds;
  for (int i = 10; i <= 15; ++i) reds.push_back(display()[i].red);
  EXPECT_EQ(reds, (std::vector<int>{15, 11, 13, 12, 14, 10}));
}

// Ten source entries spread over twenty targets, so target k takes source k * 10 / 20 = k / 2.
TEST_F(DesignerFixture, CopyAndMergeResampleTheSourceRange) {
  for (int i = 0; i < kPaletteEntries; ++i) display()[i] = {uint8_t(i), 200, 0, 1};
  designer.SelectRange(0, 9);
  designer.CopyTo();
  display()[3] = {0, 0, 0, 1};  // the source is the copy taken at the button
  designer.SelectRange(20, 39);
  designer.MouseReleased();
  for (int k = 0; k < 20; ++k) EXPECT_EQ(display()[20 + k].red, k / 2) << k;
  designer.MouseReleased();  // disarmed: nothing more
  EXPECT_EQ(display()[20].red, 0);

  designer.ChoosePlane(1);
  for (int i = 0; i < kPaletteEntries; ++i) designer.display()[i] = {100, 100, 100, 1};
  designer.ChoosePlane(0);
  designer.SelectRange(100, 103);
  designer.MergeTo();
  designer.ChoosePlane(1);
  designer.SelectRange(0, 1);
  // Entry 1 must take the first source colour (100, 200, 0), giving green (200 + 100) / 2 = 150.
  // Had the skipped entry counted, it would take source entry 102 and red would be 101.
  designer.state().stencil[1].flag[0] = 1;  // stencilled entries do not advance the source
  designer.MouseReleased();
  EXPECT_EQ(designer.display()[0].red, 100);
  EXPECT_EQ(designer.display()[1].red, (100 + 100) / 2);
  EXPECT_EQ(designer.display()[1].green, 150);
  designer.Undo();
  EXPECT_EQ(designer.display()[1].red, 100);
}

TEST_F(DesignerFixture, SlidersSetOneEntryOrScaleARange) {
  designer.SelectRange(7, 7);
  designer.MoveSliders(1, 2, 3);
  EXPECT_EQ(display()[7], (PaletteEntry{1, 2, 3, 1}));
  designer.EndSliderDrag();
  for (int i = 10; i <= 12; ++i) display()[i] = {100, 200, 50, 1};
  designer.SelectRange(10, 12);
  designer.MoveSliders(100, 0, 50);
  designer.MoveSliders(150, 90, 25);
  EXPECT_EQ(display()[11], (PaletteEntry{150, 200, 25, 1}));  // green began at 0: unchanged
  // Scaling starts from the colours at the beginning of the drag: blue is 50 * 200 / 50 = 200.
  // Scaling the 25 left by the previous move would give 100.
  designer.MoveSliders(255, 90, 200);
  EXPECT_EQ(display()[11], (PaletteEntry{255, 200, 200, 1}));
  designer.EndSliderDrag();
  // One Undo takes back the whole drag, not just its last move.
  designer.Undo();
  EXPECT_EQ(display()[11], (PaletteEntry{100, 200, 50, 1}));
}

TEST_F(DesignerFixture, RandomStylesTakeTurnsAndUndoRestores) {
  PlanePalette before = display();
  designer.SelectRange(0, 235);
  for (int k = 0; k < 6; ++k) {
    designer.Random();
    EXPECT_EQ(designer.state().randomStyle, k + 1);
    EXPECT_NE(display(), before) << k;
  }
  // Copied before Undo, so the comparison does not depend on what Undo does with its buffer.
  PlanePalette last = designer.state().undo[0];
  designer.Undo();
  EXPECT_EQ(display(), last);
}

// The first Open selects entry 0 and fills the undo palettes from the display. A second Open keeps
// the selection it finds. A mask with nothing selected reports -1 for both ends.
TEST_F(DesignerFixture, OpenSelectsEntryZeroOnce) {
  EXPECT_EQ(FirstSelected(designer.state().selection[2]), 0);
  EXPECT_EQ(LastSelected(designer.state().selection[2]), 0);
  EXPECT_EQ(designer.state().undo[1], ctx.palette.planes[1].display);
  designer.SelectRange(3, 9);
  designer.Open();
  EXPECT_EQ(FirstSelected(designer.state().selection[0]), 3);
  EntryMask none{};
  EXPECT_EQ(FirstSelected(none), -1);
  EXPECT_EQ(LastSelected(none), -1);
}

// Negative changes the display in between, so the match proves the import really wrote. Import
// fills the editor copy too, and a missing file returns 0 and leaves the display as it was.
TEST_F(DesignerFixture, ImportAndExportRoundTrip) {
  test::TempDir dir;
  std::string path = (dir / "Scratch.PAL").string();
  PlanePalette saved = display();
  ASSERT_EQ(designer.Export(path.c_str()), 1);
  designer.SelectRange(0, 235);
  designer.Negative();
  ASSERT_EQ(designer.Import(path.c_str()), 1);
  EXPECT_EQ(display(), saved);
  EXPECT_EQ(designer.state().editor[0][17], saved[17]);
  EXPECT_EQ(designer.Import((dir / "missing.PAL").c_str()), 0);
  EXPECT_EQ(display(), saved);
}

}  // namespace
}  // namespace velmo
