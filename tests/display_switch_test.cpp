// Display switching: Warp modules for line art, one plane on 8-bit outputs, sequencer
// displays played by a Random module, the play order and timing of the Random module.
#include <gtest/gtest.h>

#include <set>

#include "display_test_support.h"
#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/random_module.h"
#include "displays/registry_settings.h"
#include "displays/sequence.h"
#include "engine/frame_loop.h"
#include "engine/surface.h"
#include "platform/headless_output.h"

namespace velmo::test {
namespace {

// Plays displays on a 64 by 48 headless output and a virtual clock, so switch times are exact and
// no test waits. A test writes display files, starts one with SwitchDisplay, then moves the clock
// and calls the Random module's draw, which does the timed switching. The results are read from
// ctx: the module lists, the current display name and the player's period and next switch time.
// Settings and screen depth have to be set before SwitchDisplay, because they take effect when a
// display starts.
class DisplaySwitchTest : public DisplayTest {
 protected:
  // Modules start on real (small) plane surfaces, as in a running saver.
  DisplaySwitchTest() : output(64, 48, 32) {
    target.window = &output;
    SetOutputTarget(ctx, target);
    ctx.settings.detail = 20;
    EXPECT_EQ(OpenSurface(ctx), 1);
  }
  // The cleanup belongs here because ctx is a base class member and outlives output. The base
  // destructor runs only after output is destroyed, too late to release modules and a surface that
  // were set up on it.
  ~DisplaySwitchTest() override {
    ForEachModule(ctx.lists, [](ModuleRecord* r) {
      // Each module's own free runs while its record is still listed and the surface is still
      // open. Records without a complete set of operations are skipped.
      if (r->ops.Complete()) r->ops.free(r);
    });
    FreeAllModules(ctx.lists);
    CloseSurface(ctx);
  }

  HeadlessOutput output;
  OutputTarget target;
  void MakeDisplay(const std::string& name, const std::string& text) { WriteDisplay(name, text); }
  ModuleRecord* Player() { return ctx.lists.Head(ModuleType::Random); }
  // Advances the clock by ms and lets the Random module draw once.
  void Tick(uint32_t ms) {
    // The clock moves first because draw compares the current time with the next switch time.
    clockPtr->Advance(ms);
    ASSERT_NE(Player(), nullptr);
    Player()->ops.draw(Player());
  }
  std::string Current() const { return ctx.displays.currentName; }
  // Names shown at each switch, stepping the clock one millisecond past each period.
  std::vector<std::string> PlayOrder(int switches) {
    // The display already on screen is the first entry, so PlayOrder(7) makes six switches. The
    // next switch time is read again in each pass, since a switch sets a new one.
    std::vector<std::string> order{Current()};
    for (int k = 1; k < switches; ++k) {
      clockPtr->Set(ctx.displays.player.nextSwitch + 1);
      Player()->ops.draw(Player());
      order.push_back(Current());
    }
    return order;
  }
};

TEST_F(DisplaySwitchTest, LineArtGainsAWarpModuleAndStarDoesNot) {
  struct {
    ModuleType type;
    int warps;
  } cases[] = {{ModuleType::Line, 1},  {ModuleType::Bezier, 1},   {ModuleType::Cyclic, 1},
               {ModuleType::Audio, 1}, {ModuleType::Squiggle, 1}, {ModuleType::Whip, 1},
               {ModuleType::Star, 0},  {ModuleType::Flow, 0},     {ModuleType::Vortex, 0}};
  for (const auto& c : cases) {
    // The file "One" is overwritten in each pass. Loading it has to drop the modules of the pass
    // before, or the Warp module added for Whip would still be counted for Star.
    MakeSingleModuleDisplay(ctx, c.type, "One");
    ASSERT_EQ(LoadDisplay(ctx, "One"), 1);
    FitPlanesToVideoMode(ctx);
    EXPECT_EQ(Count(ModuleType::Warp), c.warps) << ModuleTypeName(c.type);
    EXPECT_EQ(Count(c.type), 1);
  }
  // A line display that has its own Warp module gets no second one.
  MakeDisplay("Own", "[Line]\nUsed=1\n[Warp]\nUsed=1\n");
  // The file's own Warp module already meets the need, so the count stays at 1.
  SwitchDisplay(ctx, "Own");
  EXPECT_EQ(Count(ModuleType::Warp), 1);
}

TEST_F(DisplaySwitchTest, EightBitOutputsKeepOnePlane) {
  MakeDisplay("Two",
              "[Bitmap]\nUsed=1\nPlane=2\n[Stain]\nUsed=1\nPlane=0\n[Stain1]\nUsed=1\n"
              "Plane=2\n[Star]\nUsed=1\nPlane=2\n");
  ctx.output.screenBits = 32;
  SwitchDisplay(ctx, "Two");
  // Stain and Stain1 are two modules of one type, so the sum is 1 + 2 + 1 = 4.
  EXPECT_EQ(Count(ModuleType::Bitmap) + Count(ModuleType::Stain) + Count(ModuleType::Star), 4);

  ctx.output.screenBits = 8;
  SwitchDisplay(ctx, "Two");
  EXPECT_EQ(Count(ModuleType::Bitmap), 0);
  EXPECT_EQ(Count(ModuleType::Star), 0);
  // Bitmap, Star and Stain1 are on plane 2 and are dropped, while Stain on plane 0 stays. Plane 0
  // wins although three of the four modules use plane 2.
  ASSERT_EQ(Count(ModuleType::Stain), 1);
  EXPECT_EQ(ctx.lists.Head(ModuleType::Stain)->plane, 0u);
  EXPECT_STREQ(ctx.lists.Head(ModuleType::Stain)->name, "Stain");
  // The three Plane records remain; only the in-use mark of plane 2 is cleared.
  EXPECT_EQ(Count(ModuleType::Plane), 3);
  EXPECT_EQ(ctx.planeInUse[2], 0);

  MakeDisplay("One", "[Star]\nUsed=1\nPlane=1\n[Star1]\nUsed=1\nPlane=1\n");
  SwitchDisplay(ctx, "One");
  // Here plane 1 is the only one used, so both Stars stay. The plane that is kept need not be
  // plane 0.
  EXPECT_EQ(Count(ModuleType::Star), 2);
  EXPECT_EQ(ctx.planeInUse[1], 1);
}

TEST_F(DisplaySwitchTest, SequencePlaysInOrderWithItsTimesAndTheOverride) {
  for (const char* n : {"A", "B", "C"}) MakeDisplay(n, "[Star]\nUsed=1\n");
  MakeDisplay("R", "[Random]\nUsed=1\n");
  MakeDisplay("Inner", "[Sequencer]\nUsed=1\nSeqItems=1\n0=A\n");
  MakeDisplay("Seq",
              "[Sequencer]\nUsed=1\nSeqItems=5\nOrderedPlay=1\n0=A\n0A=16 1\n1=R\n1A=3 0\n"
              "2=B\n2A=30 0\n3=Inner\n4=C\n4A=5 1\n");
  // The override is added to each item's seconds, with a floor of one second. With -10, 16 becomes
  // 6, 30 becomes 20, and 5 would be -5 but becomes 1.
  for (int32_t mod : {0, -10}) {
    WriteDwordSetting(ctx, "DurationMod", static_cast<uint32_t>(mod));
    SwitchDisplay(ctx, "Seq");  // stops the running modules and reads the settings again
    ASSERT_NE(Player(), nullptr);
    // The Sequencer module does not stay loaded: a Random module in sequence mode plays its items.
    EXPECT_EQ(Count(ModuleType::Sequencer), 0);
    EXPECT_EQ(Player()->controls.value[kSlotRandomMode], kPlaySequence);
    EXPECT_EQ(Player()->controls.max[kSlotRandomMode], kPlaySequence);
    std::vector<std::string> shown;
    std::vector<uint32_t> periods;
    for (int k = 0; k < 4; ++k) {
      shown.push_back(Current());
      periods.push_back(ctx.displays.player.period);
      // A single Star shows that the previous display's module was removed at the switch.
      EXPECT_EQ(Count(ModuleType::Star), 1);
      Tick(ctx.displays.player.period);  // not yet: the switch waits until past the period
      EXPECT_EQ(Current(), shown.back());
      Tick(1);
    }
    // Items R and Inner are players themselves and are skipped, which leaves A, B and C. The
    // fourth entry shows the wrap back to A.
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C", "A"})) << mod;
    if (mod == 0)
      EXPECT_EQ(periods, (std::vector<uint32_t>{16000, 30000, 5000, 16000}));
    else
      EXPECT_EQ(periods, (std::vector<uint32_t>{6000, 20000, 1000, 6000}));
  }
}

TEST_F(DisplaySwitchTest, SequenceWithoutPlayableItemsLoadsNothing) {
  MakeDisplay("R", "[Random]\nUsed=1\n");
  MakeDisplay("Seq", "[Sequencer]\nUsed=1\nSeqItems=1\nOrderedPlay=1\n0=R\n");
  ASSERT_EQ(LoadDisplay(ctx, "Seq"), 1);
  // A null name starts the display that LoadDisplay has just loaded.
  SwitchDisplay(ctx, nullptr);
  EXPECT_EQ(ctx.displays.player.Count(), 0u);
  EXPECT_EQ(Count(ModuleType::Star), 0);
  // With no item to supply a time, the period stays at 16 seconds.
  EXPECT_EQ(ctx.displays.player.period, 16000u);
}

TEST_F(DisplaySwitchTest, RandomOrderZeroPlaysInNameOrderAndWraps) {
  // The files are written out of order, so the expected order can only come from sorting by name.
  for (const char* n : {"b", "a", "c"}) MakeDisplay(n, "[Star]\nUsed=1\n");
  MakeDisplay("[R] Saved Sound Settings", "[Random]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\nAll/Sound Only=0 1 1 2 10\nRandom Order=0 0 0 1 10\n");
  SwitchDisplay(ctx, "Player");
  // "Player" and "[R] ..." are players themselves and are never loaded.
  EXPECT_EQ(PlayOrder(7), (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a"}));
}

TEST_F(DisplaySwitchTest, SoundOnlyInOrderFollowsTheMarkers) {
  for (const char* n : {"a", "b [s]", "c", "d [S]"}) MakeDisplay(n, "[Star]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\nRandom Order=0 0 0 1 10\n");  // mode 2 by default
  ASSERT_EQ(static_cast<uint32_t>(ctx.Sound().soundActive),
            0u);  // no analyser: every display counts
  SwitchDisplay(ctx, "Player");
  // Played in order, only names with the marker appear, in either letter case, even though
  // soundActive is 0.
  EXPECT_EQ(PlayOrder(5), (std::vector<std::string>{"b [s]", "d [S]", "b [s]", "d [S]", "b [s]"}));
}

TEST_F(DisplaySwitchTest, SoundOnlyAtRandomAcceptsEveryDisplayWithoutAnAnalyser) {
  for (const char* n : {"a", "b", "c", "d"}) MakeDisplay(n, "[Star]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\n");
  // A fixed seed makes the random order repeatable, and 40 entries give each of the four names
  // ample chance to appear.
  ctx.random.Seed(7);
  SwitchDisplay(ctx, "Player");
  std::vector<std::string> order = PlayOrder(40);
  std::set<std::string> seen(order.begin(), order.end());
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "d"}));
}

TEST_F(DisplaySwitchTest, DurationOverrideSwitchesEverySecondAtLeast) {
  MakeDisplay("a", "[Star]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\nAll/Sound Only=0 1 1 2 10\n");
  WriteDwordSetting(ctx, "DurationMod", static_cast<uint32_t>(-20));
  SwitchDisplay(ctx, "Player");
  EXPECT_EQ(ctx.settings.durationMod, -20);
  // 16 - 20 is below zero, so the one-second floor applies.
  EXPECT_EQ(ctx.displays.player.period, 1000u);
  EXPECT_EQ(ctx.displays.player.nextSwitch, ctx.Now() + 1000);
  // The Random module's own Duration is not shortened; the loaded displays' are.
  EXPECT_EQ(Player()->controls.value[kSlotDuration], 16);
}

TEST_F(DisplaySwitchTest, NewDisplaysWaitForTheNextStart) {
  MakeDisplay("a", "[Star]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\nAll/Sound Only=0 1 1 2 10\nRandom Order=0 0 0 1 10\n");
  SwitchDisplay(ctx, "Player");
  MakeDisplay("b", "[Star]\nUsed=1\n");
  // The list of displays is read at the start, so "b" is not seen yet and "a" follows itself.
  EXPECT_EQ(PlayOrder(3), (std::vector<std::string>{"a", "a", "a"}));
  SwitchDisplay(ctx, "Player");
  EXPECT_EQ(PlayOrder(3), (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(DisplaySwitchTest, RememberedSettingsComeBackAfterEverySwitch) {
  MakeDisplay("a", "[Star]\nUsed=1\n");
  MakeDisplay("Player", "[Random]\nUsed=1\nAll/Sound Only=0 1 1 2 10\n");
  ctx.settings.showName = 9;
  ASSERT_EQ(LoadDisplay(ctx, "Player"), 1);
  SwitchDisplay(ctx, nullptr);
  // Changed after the start, so the 9 seen after the single switch below must be the remembered
  // value.
  ctx.settings.showName = 0;
  PlayOrder(2);
  EXPECT_EQ(ctx.settings.showName, 9);
}

TEST_F(DisplaySwitchTest, RebuildFromEditorRows) {
  Sequence seq;
  // A position past the start, to show that rebuilding sets it back to 0.
  seq.current = 3;
  RebuildSequence(seq, {{"X", "120", "Y"}, {"Y", "abc", "N"}, {std::string(200, 'n'), "-4", "y"}},
                  0);
  ASSERT_EQ(seq.Count(), 3u);
  EXPECT_EQ(seq.items[0].seconds, 120);
  EXPECT_EQ(seq.items[0].clearFirst, 1);
  // Text that is not a number gives 0 seconds, while "-4" below is kept as a negative value.
  EXPECT_EQ(seq.items[1].seconds, 0);
  // The 200-character name is cut to 127.
  EXPECT_EQ(std::string(seq.items[2].displayName).size(), 127u);
  EXPECT_EQ(seq.items[2].seconds, -4);
  // Only a capital "Y" turns clearFirst on; the "y" in this row gives 0.
  EXPECT_EQ(seq.items[2].clearFirst, 0);
  EXPECT_EQ(seq.current, 0u);
  EXPECT_EQ(seq.orderedPlay, 0);
  RebuildSequence(seq, {}, 1);
  EXPECT_EQ(seq.Count(), 0u);
}

}  // namespace
}  // namespace velmo::test
