// The module interface: a host made from a record is a view of that record's engine (the same
// generator, surfaces, palettes, sound block, band pool and counters), and the calls a plug-in
// relies on keep their edge cases (no surface size while none is open, the loop flag, the
// deadline rule on the engine's clock).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/band_pool.h"
#include "engine/engine.h"
#include "engine/module_host.h"
#include "engine/sound_block.h"
#include "engine/surface.h"
#include "platform/clock.h"
#include "support/test_env.h"

namespace velmo {
namespace {

struct HostRig {
  test::IsolatedEnv env;
  Engine engine;
  VirtualClock* clock = nullptr;
  ModuleRecord* record = nullptr;

  HostRig() {
    auto owned = std::make_unique<VirtualClock>(1000);
    clock = owned.get();
    engine.UseClock(std::move(owned));
    record = AddModule(engine, ModuleType::Line);
  }
};

TEST(ModuleHostTest, ARecordsHostIsAViewOfItsEngine) {
  HostRig rig;
  ASSERT_NE(rig.record, nullptr);
  const ModuleHost host(rig.record);
  Engine& e = rig.engine;
  struct Case {
    const char* what;
    std::function<const void*()> seen;
    const void* owned;
  };
  const Case cases[] = {
      {"random", [&] { return &host.random(); }, &e.random},
      {"plane surface 1", [&] { return &host.PlaneSurface(1); }, &PlaneSurface(e, 1)},
      {"palettes of plane 4 (wraps to 1)", [&] { return &host.Palettes(4); }, &e.palette.planes[1]},
      {"sound block", [&] { return &host.Sound(); }, &e.Sound()},
      {"band pool", [&] { return &host.bands(); }, &e.bands},
      {"Bitmap colour counter", [&] { return &host.BitmapColourCounter(); },
       &e.rasterModules.colourCounter},
  };
  for (const Case& c : cases) EXPECT_EQ(c.seen(), c.owned) << c.what;
}

TEST(ModuleHostTest, TimeAndDeadlinesFollowTheEnginesClock) {
  HostRig rig;
  const ModuleHost host(rig.engine);
  EXPECT_EQ(host.Now(), 1000u);
  const uint32_t deadline = host.DeadlineAfter(2);
  EXPECT_EQ(deadline, 3000u);
  rig.clock->Set(3000);
  EXPECT_FALSE(host.DeadlinePassed(deadline)) << "due only once strictly past";
  rig.clock->Set(3001);
  EXPECT_TRUE(host.DeadlinePassed(deadline));
}

TEST(ModuleHostTest, SurfaceSizeLoopFlagAndPlanesInUseAreTheEnginesNow) {
  HostRig rig;
  Engine& e = rig.engine;
  const ModuleHost host(rig.record);
  e.output.width = 64;
  e.output.height = 48;
  e.output.open = false;
  EXPECT_FALSE(host.SurfacesOpen());
  EXPECT_EQ(host.SurfaceWidth(), 0) << "no size while no surface is open";
  EXPECT_EQ(host.SurfaceHeight(), 0);
  e.output.open = true;
  EXPECT_TRUE(host.SurfacesOpen());
  EXPECT_EQ(host.SurfaceWidth(), 64);
  EXPECT_EQ(host.SurfaceHeight(), 48);

  e.running.store(0);
  EXPECT_FALSE(host.Running());
  e.running.store(1);
  EXPECT_TRUE(host.Running());

  e.planeInUse[2] = 1;
  EXPECT_FALSE(host.PlaneInUse(0));
  EXPECT_TRUE(host.PlaneInUse(2));

  e.palette.paletteChanged = 0;
  host.MarkPaletteChanged();
  EXPECT_EQ(e.palette.paletteChanged.load(), 1);
}

}  // namespace
}  // namespace velmo
