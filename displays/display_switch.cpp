// SwitchDisplay and FitPlanesToVideoMode.
#include "displays/display_switch.h"

#include <dlfcn.h>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_store.h"
#include "displays/random_module.h"
#include "displays/registry_settings.h"
#include "engine/controls.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Turns the records in the lists into running modules, in a fixed order of steps. Given a name,
// SwitchDisplay first releases the old modules and loads the new records; it then adjusts the
// lists and starts everything at the end. Warp and plane fitting, the sequencer's replacement and
// the duration change thus all act on records before allocate and initialize see them. The engine
// reaches these functions through its service table.
constexpr ModuleType kLineArtTypes[] = {ModuleType::Bezier,   ModuleType::Cyclic, ModuleType::Audio,
                                        ModuleType::Squiggle, ModuleType::Whip,   ModuleType::Line};

bool Enabled(const Context& ctx, ModuleType t) {
  return ctx.lists.drawingEnabled[Index(t)] != 0;
}

void FreeEveryModule(Context& ctx) {
  ForEachModule(ctx.lists, [](ModuleRecord* r) {
    // The same test as in StartEveryModule, so records that were skipped at the start are skipped
    // here too.
    if (r->ops.Complete()) r->ops.free(r);
  });
}

void AddWarpToLineArt(Context& ctx) {
  if (Enabled(ctx, ModuleType::Warp)) return;
  for (ModuleType t : kLineArtTypes) {
    if (!Enabled(ctx, t)) continue;
    // Returns after the first match, so a display with both Whip and Line gets one Warp, not two.
    AddModule(ctx, ModuleType::Warp);
    return;
  }
}

// The first record outside the Plane list whose plane differs from `kept`, or null.
ModuleRecord* RecordOffPlane(const Context& ctx, uint32_t kept) {
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    if (TypeAt(t) == ModuleType::Plane) continue;
    for (ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get())
      if (r->plane != kept) return r;
  }
  return nullptr;
}

// Step 3: the sequencer record gives way to a Random module in sequence mode.
void TurnSequencerIntoRandom(Context& ctx) {
  AddModule(ctx, ModuleType::Random);
  ModuleRecord* player = ctx.lists.Head(ModuleType::Random);
  if (player != nullptr) {
    player->controls.value[kSlotRandomMode] = kPlaySequence;
    // The limit is set along with the value because ClampControls still runs on this record in
    // StartEveryModule.
    player->controls.max[kSlotRandomMode] = kPlaySequence;
  }
  ctx.lists.drawingEnabled[Index(ModuleType::Random)] = 1;
  FreeModuleList(ctx.lists, ModuleType::Sequencer);
}

int CountRecords(const Context& ctx) {
  int n = 0;
  ForEachModule(ctx.lists, [&n](ModuleRecord*) { ++n; });
  return n;
}

void StartEveryModule(Context& ctx) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    for (ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get()) {
      if (!r->ops.Complete()) continue;
      // Clamping comes first, so allocate and initialize work on the clamped values.
      ClampControls(r);
      r->ops.allocate(r);
      r->ops.initialize(r);
    }
}

}  // namespace

int32_t OutputBitsPerPixel(const Context& ctx) {
  return ctx.output.screenBits > 0 ? ctx.output.screenBits : 32;
}

void FitPlanesToVideoMode(Context& ctx) {
  AddWarpToLineArt(ctx);
  int inUse = 0;
  for (int p = 0; p < 3; ++p) inUse += ctx.planeInUse[p] != 0;
  // With no plane in use the work goes on, and plane 0 becomes the kept one.
  if (inUse == 1 || OutputBitsPerPixel(ctx) > 8) return;
  uint32_t kept = 0;
  // Counting down leaves the lowest plane in use: flags 0, 1, 1 give kept = 1 and become 0, 1, 0.
  for (int p = 2; p >= 0; --p)
    if (ctx.planeInUse[p]) kept = static_cast<uint32_t>(p);
  for (int p = 0; p < 3; ++p) ctx.planeInUse[p] = static_cast<uint32_t>(p) == kept ? 1 : 0;
  // The loop above marked plane 0 although no plane was in use; this takes the mark back.
  if (inUse == 0) ctx.planeInUse[0] = 0;
  // Each pass removes one record; the bound only guards against a record that cannot be
  // found by its name.
  for (int guard = CountRecords(ctx); guard > 0; --guard) {
    ModuleRecord* r = RecordOffPlane(ctx, kept);
    if (r == nullptr) break;
    r->pluginLibrary.Close();  // never started: release now
    // Copied out because r->name lives inside the record that RemoveModule takes away.
    char name[kNameSize];
    CopyText(name, r->name);
    RemoveModule(ctx, name);
  }
}

void SwitchDisplay(Context& ctx, const char* name) {
  if (name != nullptr) {
    // Must come before LoadDisplay, while the old records and their operations still exist.
    FreeEveryModule(ctx);
    ReadRegistrySettings(ctx);
    LoadDisplay(ctx, name);
  }
  FitPlanesToVideoMode(ctx);
  if (Enabled(ctx, ModuleType::Sequencer)) TurnSequencerIntoRandom(ctx);
  AdjustDurations(ctx.lists, ctx.settings.durationMod, static_cast<int>(ModuleType::Sequencer) + 1);
  StartEveryModule(ctx);
}

void InstallDisplayServices(Context& ctx) {
  EngineServices& s = ctx.services;
  // InstallRenderServices calls this function and then puts its own loadDisplay in place of this
  // one, keeping the other two services.
  s.loadDisplay = [](Engine& e) {
    GetRegistrySettings(ProgramOf(e));
    return true;
  };
  s.switchDisplay = [](Engine& e, const char* name) { SwitchDisplay(ProgramOf(e), name); };
  s.captureDisplay = [](Engine& e) { CaptureDisplay(ProgramOf(e)); };
}

}  // namespace velmo
