// The Plane module: gives its plane its colours. Every "Duration" seconds it picks a target
// palette (the custom palette, a random palette file or a random ring palette), glides the
// work palette from what it was to the target over ceil(255 / "Morph Rate") frames and shows
// the result scaled by "Intensity". It draws no pixels.
#include <algorithm>
#include <cstdlib>

#include "engine/control_rows.h"
#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/file_lists.h"
#include "raster/plane_module.h"

namespace velmo {
namespace {

constexpr int kSlotCustomPalette = 0;
constexpr int kSlotIntensity = 4;
constexpr int kSlotMorphRate = 5;
constexpr int kSlotAlphaPlane = 11;

PlanePalettes& PalettesOf(ModuleRecord* record) {
  return ModuleHost(record).Palettes(record->plane);
}

int32_t IntensityFrom(int32_t percent) {
  return (percent * 256) / 100;
}

int32_t DefinePlaneControls(ModuleRecord* record) {
  static constexpr ControlSpec kControls[] = {
      {kSlotCustomPalette, 0, "Custom Palette", 0, 1, 0, 1, 0, kSourceSet, 10, 0},
      {kSlotIntensity, 0, "Intensity", 0, 200, 0, 200, 100, kSourceSet, 10, 1},
      {kSlotMorphRate, 0, "Morph Rate", 1, 64, 1, 64, 14, kSourceSet, 10, 0},
      {kSlotDuration, 0, "Duration", 0, 600, 0, 600, 16, kSourceSet, 10, 0},
  };
  DefineControls(record, kControls);
  if (record->plane < 2)
    DefineControl(record, kSlotAlphaPlane, 0, "Alpha Plane", 0, 1, 0, 1, 0, kSourceSet, 10, 0);
  return 0;
}

int32_t AllocatePlane(ModuleRecord* record) {
  MakeState<PlaneState>(record);
  return 0;
}

int32_t InitializePlane(ModuleRecord* record) {
  auto* state = record->State<PlaneState>();
  if (state == nullptr) return 0;
  const ModuleHost host(record);
  RandomizeControls(record);
  AnimateControls(record);
  state->intensity = IntensityFrom(record->controls.value[kSlotIntensity]);
  state->morphRate = record->controls.value[kSlotMorphRate];
  state->fromWeight = 255;
  state->toWeight = 0;
  state->deadline = static_cast<int32_t>(host.DeadlineAfter(record->controls.value[kSlotDuration]));
  ChooseTargetPalette(record);
  return 0;
}

// One morph step: the weights move by the rate and the work palette follows them.
void MorphStep(PlaneState& state, PlanePalettes& palettes) {
  state.fromWeight -= state.morphRate;
  state.toWeight += state.morphRate;
  if (state.fromWeight <= 0) {
    state.fromWeight = 0;
    state.toWeight = 255;
  }
  for (int i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry& from = palettes.from[i];
    const PaletteEntry& to = palettes.to[i];
    PaletteEntry& work = palettes.work[i];
    auto mix = [&](uint8_t f, uint8_t t) {
      return static_cast<uint8_t>((f * state.fromWeight + t * state.toWeight) >> 8);
    };
    work.red = mix(from.red, to.red);
    work.green = mix(from.green, to.green);
    work.blue = mix(from.blue, to.blue);
  }
}

void ApplyIntensity(PlanePalette& display, int32_t intensity) {
  int32_t k = intensity < 0 ? 0 : intensity;
  auto scale = [k](uint8_t c) { return static_cast<uint8_t>(std::min(255, (c * k) >> 8)); };
  for (PaletteEntry& e : display.entry) {
    e.red = scale(e.red);
    e.green = scale(e.green);
    e.blue = scale(e.blue);
  }
}

int32_t DrawPlane(ModuleRecord* record) {
  auto* state = record->State<PlaneState>();
  const ModuleHost host(record);
  if (state == nullptr || !host.PlaneInUse(record->plane)) return 0;
  ControlTable& c = record->controls;
  if (host.ControlIsAnimated(c.source[kSlotIntensity])) {
    UpdateAnimatedSlot(record, kSlotIntensity);
    state->intensity = IntensityFrom(c.value[kSlotIntensity]);
  }
  if (host.DeadlinePassed(static_cast<uint32_t>(state->deadline))) InitializePlane(record);
  PlanePalettes& palettes = PalettesOf(record);
  if (state->fromWeight > 0) {
    MorphStep(*state, palettes);
    host.MarkPaletteChanged();
  }
  palettes.display = palettes.work;
  if (state->intensity != 256) {
    ApplyIntensity(palettes.display, state->intensity);
    host.MarkPaletteChanged();
  }
  return 0;
}

int32_t FreePlane(ModuleRecord* record) {
  FreeState(record);
  return 0;
}

}  // namespace

void ChooseTargetPalette(ModuleRecord* record) {
  const ModuleHost host(record);
  PlanePalettes& p = PalettesOf(record);
  if (record->controls.value[kSlotCustomPalette] == 1) {
    p.from = p.work;
    p.work = p.custom;
    p.to = p.work;
    return;
  }
  char file[kPathSize];
  if (host.PickFile(record->palettePath, file, 1)) {
    p.from = p.work;
    // The read's result is not consulted: an unreadable file leaves the current morph
    // colours, which then become the (scaled) target.
    ReadPaletteFile(nullptr, p.work, file, kPaletteFileSignature);
    ScaleBrightness(p.work, host.Brightness());
    p.to = p.work;
    return;
  }
  PlanePalette made;
  bool ok = host.RandomPlanePalette(made);
  p.from = p.work;
  // Without a new palette (no memory) the target is the current colours, left unscaled.
  if (ok) {
    p.work = made;
    ScaleBrightness(p.work, host.Brightness());
  }
  p.to = p.work;
}

VELMO_REGISTER_MODULE(Plane, ModuleOps{DefinePlaneControls, DrawPlane, AllocatePlane,
                                       InitializePlane, FreePlane});

}  // namespace velmo
