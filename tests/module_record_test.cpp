// Record naming, list order, removal and renumbering, and the two ways of defining controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "platform/text.h"

namespace velmo {
namespace {

// Most tests here build records in a fresh Context, change them through the record calls, and then
// read names, numbers and flags straight from the lists. Names walks one type's chain from its
// head, so comparing its result checks order, count and naming at once. Records from AddModule
// hang in ctx.lists and go with the fixture's destructor; those from CreateModule stay outside the
// lists, and the test that made them must hand them to ReleaseRecord.
std::vector<std::string> Names(const Context& ctx, ModuleType t) {
  std::vector<std::string> names;
  for (ModuleRecord* r = ctx.lists.Head(t); r != nullptr; r = r->next.get())
    names.push_back(r->name);
  return names;
}

class ModuleRecordTest : public ::testing::Test {
 protected:
  ~ModuleRecordTest() override { FreeAllModules(ctx.lists); }
  Context ctx;
};

TEST_F(ModuleRecordTest, NameTableHasTwentySevenEntriesWithWarpTwice) {
  EXPECT_STREQ(kModuleNameTable[0], "Bitmap");
  EXPECT_STREQ(kModuleNameTable[12], "Plug-In");
  EXPECT_STREQ(kModuleNameTable[18], "Random");
  EXPECT_STREQ(kModuleNameTable[19], "PlaneCol1");
  EXPECT_STREQ(kModuleNameTable[23], "Warp");
  EXPECT_STREQ(kModuleNameTable[26], "PalettePath");
  // The name stands at 15 and again at 23; the lookup gives the lower index, and it matches case
  // exactly.
  EXPECT_EQ(FindModuleType("Warp"), 15);
  EXPECT_EQ(FindModuleType("warp"), -1);
}

TEST_F(ModuleRecordTest, InstancesAreNamedByTypeThenNumber) {
  for (int i = 0; i < 3; ++i) AddModule(ctx, ModuleType::Bitmap);
  for (int i = 0; i < 3; ++i) AddModule(ctx, ModuleType::Plane);
  // The first Bitmap carries no number and the second gets 1, while planes count from 1 in the
  // name but from 0 in the plane field: "Plane #2" has plane 1.
  EXPECT_EQ(Names(ctx, ModuleType::Bitmap),
            (std::vector<std::string>{"Bitmap", "Bitmap1", "Bitmap2"}));
  EXPECT_EQ(Names(ctx, ModuleType::Plane),
            (std::vector<std::string>{"Plane #1", "Plane #2", "Plane #3"}));
  EXPECT_EQ(ctx.lists.Head(ModuleType::Plane)->next->plane, 1u);
  EXPECT_EQ(ctx.lists.drawingEnabled[Index(ModuleType::Bitmap)], 1);
  EXPECT_EQ(ctx.lists.drawingEnabled[Index(ModuleType::Stain)], 0);
}

TEST_F(ModuleRecordTest, RemovingMiddleRecordRenumbersTheRest) {
  for (int i = 0; i < 3; ++i) AddModule(ctx, ModuleType::Stain);
  // Taken before the removal to show that the record is relinked, not copied: the same address
  // must afterwards be second in the list, with instance 1 instead of 2.
  ModuleRecord* former2 = ctx.lists.Head(ModuleType::Stain)->next->next.get();
  RemoveModule(ctx, "Stain1");
  EXPECT_EQ(Names(ctx, ModuleType::Stain), (std::vector<std::string>{"Stain", "Stain1"}));
  EXPECT_EQ(ctx.lists.Head(ModuleType::Stain)->next.get(), former2);
  EXPECT_EQ(former2->instance, 1u);
  // AddModule continues from the last instance after renumbering.
  EXPECT_STREQ(AddModule(ctx, ModuleType::Stain)->name, "Stain2");
}

TEST_F(ModuleRecordTest, RemovingAPlaneRemovesNothingButRenumbers) {
  AddModule(ctx, ModuleType::Plane);
  AddModule(ctx, ModuleType::Plane);
  ctx.lists.Head(ModuleType::Plane)->next->instance = 7;  // out of order on purpose
  RemoveModule(ctx, "Plane #1");
  // Both records survive the call, and the 7 set above leaves no trace in the second one's name or
  // plane index.
  EXPECT_EQ(Names(ctx, ModuleType::Plane), (std::vector<std::string>{"Plane #1", "Plane #2"}));
  EXPECT_EQ(ctx.lists.Head(ModuleType::Plane)->next->plane, 1u);
}

TEST_F(ModuleRecordTest, FreeModuleListClearsHeadAndFlag) {
  AddModule(ctx, ModuleType::Line);
  FreeModuleList(ctx.lists, ModuleType::Line);
  EXPECT_EQ(ctx.lists.Head(ModuleType::Line), nullptr);
  EXPECT_EQ(ctx.lists.drawingEnabled[Index(ModuleType::Line)], 0);
}

TEST_F(ModuleRecordTest, SequencerAndPlugInRecordsHaveNoOperations) {
  ModuleRecord* seq = CreateModule(ctx, ModuleType::Sequencer, 0);
  EXPECT_FALSE(seq->ops.Complete());
  EXPECT_EQ(seq->controls.used[0], 0);
  EXPECT_EQ(seq->state, nullptr);
  ReleaseRecord(seq);
}

TEST_F(ModuleRecordTest, DefineControlFillsEverySlotFieldAndResetsPaths) {
  CopyText(ctx.folders.image, "/data/Images");
  CopyText(ctx.folders.warp, "/data/Warps");
  CopyText(ctx.folders.palette, "/data/Palettes");
  ModuleRecord* r = CreateModule(ctx, ModuleType::PlugIn, 0);
  // Filled beforehand so that the empty alphaPath at the end proves a reset.
  CopyText(r->alphaPath, "/somewhere/alpha.bmp");
  EXPECT_EQ(DefineControl(r, 3, 77, "A name longer than thirty-one characters", -5, 50, 40, 2, 9, 2,
                          10, 1),
            1);
  const ControlTable& c = r->controls;
  // The stored name is cut to its first 31 characters.
  EXPECT_EQ(std::string(c.name[3]), "A name longer than thirty-one c");
  EXPECT_EQ(c.used[3], 1);
  EXPECT_EQ(c.id[3], 77);
  EXPECT_EQ(c.value[3], 9);
  EXPECT_EQ(c.defaultValue[3], 9);
  // The low bound 40 lies above the high bound 2, and both are kept as given, neither swapped nor
  // clamped.
  EXPECT_EQ(c.lo[3], 40);
  EXPECT_EQ(c.hi[3], 2);
  EXPECT_EQ(c.min[3], -5);
  EXPECT_EQ(c.max[3], 50);
  EXPECT_EQ(c.source[3], 2);
  EXPECT_EQ(c.rate[3], 10);
  EXPECT_FLOAT_EQ(c.phase[3], 0.5f);
  EXPECT_STREQ(r->bitmapPath, "/data/Images/*.BMP");
  EXPECT_STREQ(r->warpPath, "/data/Warps/*.WRP");
  EXPECT_STREQ(r->palettePath, "/data/Palettes/*.PAL");
  EXPECT_STREQ(r->alphaPath, "");
  ReleaseRecord(r);
}

TEST_F(ModuleRecordTest, PlugInControlSlotRules) {
  ModuleRecord* r = CreateModule(ctx, ModuleType::PlugIn, 0);
  struct Case {
    int slot;
    int32_t result;
    // The cases share one record and run in this order: -1 lands in slot 9, and asking for 9 by
    // number is then refused. 46 is the highest slot accepted, 47 the first one past it.
    int definedSlot;
  } cases[] = {{-1, 1, 9}, {9, 0, -1}, {47, 0, -1}, {-2, 0, -1}, {46, 1, 46}, {0, 1, 0}};
  for (const Case& k : cases) {
    // A copy of the whole table, so that a refused call can be shown to have changed no byte of
    // it.
    ControlTable before = r->controls;
    EXPECT_EQ(DefinePlugInControl(r, k.slot, "X", 0, 10, 0, 10, 5, 0, 10, 1), k.result) << k.slot;
    if (k.definedSlot >= 0) {
      EXPECT_EQ(r->controls.used[k.definedSlot], 1);
      EXPECT_EQ(r->controls.id[k.definedSlot], k.definedSlot);
    } else {
      EXPECT_EQ(std::memcmp(&before, &r->controls, sizeof before), 0) << k.slot;
    }
  }
  EXPECT_EQ(SlotValue(r, 9), 5);
  // A slot number outside the table reads as 0.
  EXPECT_EQ(SlotValue(r, 99), 0);
  ReleaseRecord(r);
}

}  // namespace
}  // namespace velmo
