// Who owns what in the module lists: a record's private state goes with the record (made and
// released through MakeState and FreeState), removing a record releases only its own state,
// and a capture's frozen copies share nothing with the live records.
#include <gtest/gtest.h>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_store.h"
#include "engine/module_record.h"
#include "support/test_env.h"

namespace velmo {
namespace {

int alive = 0;

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  int value = 5;
};

TEST(RecordOwnershipTest, StateIsValueInitialisedAndReleasedOnceWithItsRecord) {
  alive = 0;
  {
    Context ctx;
    for (int i = 0; i < 3; ++i) {
      ModuleRecord* r = AddModule(ctx, ModuleType::PlugIn);
      ASSERT_NE(MakeState<Counted>(r), nullptr);
      EXPECT_EQ(r->State<Counted>()->value, 5);
    }
    EXPECT_EQ(alive, 3);
    // Making a state again releases the one before.
    MakeState<Counted>(ctx.lists.Head(ModuleType::PlugIn));
    EXPECT_EQ(alive, 3);
    RemoveModule(ctx, "Plug-In1");
    EXPECT_EQ(alive, 2);
    FreeState(ctx.lists.Head(ModuleType::PlugIn));
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);  // the context's lists released the last one
}

TEST(RecordOwnershipTest, CaptureCopiesShareNoStateWithTheLiveRecords) {
  test::IsolatedEnv env;
  alive = 0;
  Context ctx;
  StartProgramSettings(ctx);
  ModuleRecord* live = AddModule(ctx, ModuleType::Line);
  ASSERT_NE(MakeState<Counted>(live), nullptr);
  ASSERT_GE(CaptureDisplay(ctx), 0);
  EXPECT_EQ(ctx.lists.Head(ModuleType::Line), live);
  EXPECT_EQ(live->State<Counted>()->value, 5);
  EXPECT_EQ(alive, 1);
  FreeAllModules(ctx.lists);
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace velmo
