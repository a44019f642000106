// Line-art modules under any control values a display file can give them: the input picks a
// module, a sound feed, a small surface, sources, values and ranges for every control (clamped as
// the engine clamps them when a display starts), then the module runs a few frames. Nothing may
// crash, overflow or write outside the plane.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "displays/context.h"
#include "engine/controls.h"
#include "engine/module_record.h"
#include "engine/sound_block.h"
#include "engine/surface.h"

namespace {

using namespace velmo;

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t Byte(uint32_t fallback) { return at < size ? data[at++] : fallback; }
  uint32_t Word(uint32_t fallback) {
    if (at + 2 > size) return fallback;
    const uint32_t v = data[at] | (data[at + 1] << 8);
    at += 2;
    return v;
  }
};

int32_t InRange(uint32_t v, int32_t lo, int32_t hi) {
  return lo + static_cast<int32_t>(v % static_cast<uint32_t>(hi - lo + 1));
}

int32_t SlotByName(const ModuleRecord* r, const char* name) {
  for (int s = 0; s < kControlSlotCount; ++s)
    if (r->controls.used[s] && std::strcmp(r->controls.name[s], name) == 0) return s;
  return -1;
}

// Keeps one input's work small: the copies, objects and tiles multiply.
void LimitWork(ModuleRecord* r) {
  ControlTable& c = r->controls;
  auto cap = [&](const char* name, int32_t most) {
    const int s = SlotByName(r, name);
    if (s < 0) return;
    c.value[s] = std::min(c.value[s], most);
    c.lo[s] = std::min(c.lo[s], most);
    c.hi[s] = std::min(c.hi[s], most);
  };
  cap("Symmetry", 4);
  cap("Objects", 4);
  cap("Beziers", 6);
  cap("Colors", 24);
  cap("X Tiling", 5);
  cap("Y Tiling", 5);
  cap("Width", 30);
  cap("Diameter", 30);
  cap("Diameter (2)", 30);
  cap("Diameter (3)", 30);
  cap("Whips", 2);
  cap("Angularity", 12);
  cap("Sides (2)", 4);
  cap("Sides (3)", 4);
  // Stamps along a segment: at least one every 9 pixels.
  const int density = SlotByName(r, "Density");
  if (density >= 0) {
    c.value[density] = std::max(c.value[density], 8);
    c.lo[density] = std::max(c.lo[density], 8);
    c.hi[density] = std::max(c.hi[density], 8);
  }
  cap("Points", 100);
  cap("Stars", 40);
  cap("Octaves", 8);
  cap("Depth", 60);
  cap("Vertices", 100);
}

// A sound feed that may be on or off and may write any band levels and normaliser, zero and
// negative ones included.
void FillSoundBlock(Input& in, SoundBlock& block) {
  block.soundActive = in.Byte(0) & 1;
  block.syncEnabled = block.soundActive;
  block.bandScale = static_cast<float>(in.Word(1000)) / 1000.0f;
  for (int i = 0; i < kBandCount; ++i) {
    block.bandsA[i] = (static_cast<float>(in.Word(32768)) - 32768.0f) / 1000.0f;
    block.bandsB[i] = (static_cast<float>(in.Word(32768)) - 32768.0f) / 1000.0f;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  static const ModuleType kTypes[] = {ModuleType::Line,  ModuleType::Bezier,   ModuleType::Cyclic,
                                      ModuleType::Whip,  ModuleType::Squiggle, ModuleType::Star,
                                      ModuleType::Audio, ModuleType::Flow,     ModuleType::Vortex};
  constexpr uint32_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);
  static const int32_t kSources[] = {
      kSourceSet,           kSourceRandom,         kSourceOscillate, kSourceFastOscillate,
      kSourceSlowOscillate, kSourceOddOscillation, kSourceToggle,    kSourceNoise};
  const ModuleType type = kTypes[in.Byte(0) % kTypeCount];
  const int32_t width = 4 * static_cast<int32_t>(1 + in.Byte(15) % 16);
  const int32_t height = static_cast<int32_t>(1 + in.Byte(47) % 48);
  const int frames = static_cast<int>(1 + in.Byte(2) % 2);

  Context ctx;
  ctx.UseClock(std::make_unique<VirtualClock>(in.Word(1000)));
  ctx.random.Seed(in.Word(1));
  ctx.output.width = width;
  ctx.output.height = height;
  ctx.output.stride = gfx::DibStride(width, 8);
  ctx.output.planeSurface[0] = gfx::Bitmap(width, height, 8, true);
  ctx.output.open = true;
  FillSoundBlock(in, ctx.Sound());

  ModuleRecord* r = AddModule(ctx, type);
  ControlTable& c = r->controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    if (!c.used[s]) continue;
    const uint32_t source = in.Byte(0);
    if (source != 0) c.source[s] = kSources[source % 8];
    c.value[s] = InRange(in.Word(c.value[s] - c.min[s]), c.min[s], c.max[s]);
    c.lo[s] = InRange(in.Word(c.lo[s] - c.min[s]), c.min[s], c.max[s]);
    c.hi[s] = InRange(in.Word(c.hi[s] - c.min[s]), c.min[s], c.max[s]);
  }
  LimitWork(r);
  ClampControls(r);
  r->ops.allocate(r);
  r->ops.initialize(r);
  for (int f = 0; f < frames; ++f) {
    r->ops.draw(r);
    ctx.ticks->Sleep(in.Byte(20) * 40u);
  }
  r->ops.free(r);
  FreeAllModules(ctx.lists);
  return 0;
}
