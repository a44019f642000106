// The palette model: the random ring palette, brightness, logical palettes and the screen
// palette with its presentation lookup.
#include "engine/palette.h"

#include <algorithm>

#include "engine/engine.h"

namespace velmo {
namespace {

// Keeps a channel in 0..255, turning its step back at either end.
void Bounce(float& value, float& step) {
  // The overshoot is cut off: 252 with a step of 4 gives 256, which becomes 255 with a step of -4,
  // so the next value is 251.
  if (value > 255.0f) {
    value = 255.0f;
    step = -step;
  } else if (value < 0.0f) {
    value = 0.0f;
    step = -step;
  }
}

// The division drops the fraction and the limit comes before the narrowing: 101 at 50 percent
// gives 50, and 200 at 150 percent gives 300, stored as 255.
uint8_t ScaleChannel(uint8_t c, uint32_t percent) {
  return static_cast<uint8_t>(std::min<uint32_t>(255u, c * percent / 100u));
}

}  // namespace

LogicalPalette RandomPalette(Engine& ctx, int32_t count, int32_t stepRed, int32_t stepGreen,
                             int32_t stepBlue) {
  if (count < 1 || count > 65535) return {};
  // From here the start colour depends only on the tick count. The generator is shared, so the
  // reseed also changes what its other users draw next.
  ctx.random.Seed(ctx.Now());
  float r = static_cast<float>(ctx.random.Next() % 250);
  float g = static_cast<float>(ctx.random.Next() % 250);
  float b = static_cast<float>(ctx.random.Next() % 250);
  // A step of 8 is one level per entry and 33 is 4.125. The running values stay in float so that
  // such fractions add up.
  float dR = static_cast<float>(stepRed * 0.125);
  float dG = static_cast<float>(stepGreen * 0.125);
  float dB = static_cast<float>(stepBlue * 0.125);
  LogicalPalette palette(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PaletteEntry& e = palette[static_cast<size_t>(i)];
    e = {static_cast<uint8_t>(static_cast<int32_t>(r)),
         static_cast<uint8_t>(static_cast<int32_t>(g)),
         static_cast<uint8_t>(static_cast<int32_t>(b)), 1};
    // For 236 colours this is entry 216. If red is 180 there and 80 at entry 0, the step becomes
    // -5: entry 235 holds 85, and one more step would give 80. Below 20 colours the test is never
    // true.
    if (i == count - 20) {
      // The last 20 entries glide back to the first colour: the palette closes into a ring.
      dR = static_cast<float>((palette[0].red - e.red) * 0.05);
      dG = static_cast<float>((palette[0].green - e.green) * 0.05);
      dB = static_cast<float>((palette[0].blue - e.blue) * 0.05);
    }
    r += dR;
    g += dG;
    b += dB;
    Bounce(r, dR);
    Bounce(g, dG);
    Bounce(b, dB);
  }
  return palette;
}

bool RandomPlanePalette(Engine& ctx, PlanePalette& out) {
  // The steps must be drawn before RandomPalette reseeds the generator, and the order of the draws
  // decides which channel gets which number.
  int32_t stepBlue = 8 + ctx.random.Next() % 26;
  int32_t stepGreen = 8 + ctx.random.Next() % 26;
  int32_t stepRed = 8 + ctx.random.Next() % 26;
  LogicalPalette made = RandomPalette(ctx, kPaletteEntries, stepRed, stepGreen, stepBlue);
  if (made.size() != kPaletteEntries) return false;
  std::copy(made.begin(), made.end(), out.entry);
  return true;
}

void InitializePalettes(Engine& ctx) {
  for (PlanePalettes& plane : ctx.palette.planes) RandomPlanePalette(ctx, plane.display);
}

void MakeScreenPalette(Engine& ctx) {
  PaletteState& state = ctx.palette;
  RandomPlanePalette(ctx, state.screenPalette);
  BuildPresentationLookup(state.screenPalette, state.screenLookup);
}

// The entries are changed in place, so calls add up: 50 percent twice leaves about a quarter, and
// the lost levels can't be scaled back.
void ScaleBrightness(PlanePalette& palette, int32_t percent) {
  uint32_t k = static_cast<uint32_t>(std::max(percent, 0));
  for (PaletteEntry& e : palette.entry) {
    e.red = ScaleChannel(e.red, k);
    e.green = ScaleChannel(e.green, k);
    e.blue = ScaleChannel(e.blue, k);
  }
}

LogicalPalette MakeAnimatedPalette(const PlanePalette& palette) {
  LogicalPalette made(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    made[i] = {palette[i].red, palette[i].green, palette[i].blue, 1};
  return made;
}

LogicalPalette PaletteFromColorTable(const uint8_t* colorTable, int32_t count) {
  if (colorTable == nullptr || count < 1 || count > 65535) return {};
  LogicalPalette made(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // The bytes 30, 20, 10, 0 become red 10, green 20, blue 30. The table must hold 4 * count
    // bytes.
    const uint8_t* quad = colorTable + 4 * static_cast<size_t>(i);
    made[static_cast<size_t>(i)] = {quad[2], quad[1], quad[0], 0};
  }
  return made;
}

void AnimatePalette(LogicalPalette& object, const PlanePalette& palette) {
  // A longer object keeps its entries from 236 on, and an empty one is left alone.
  size_t n = std::min<size_t>(object.size(), kPaletteEntries);
  std::copy(palette.entry, palette.entry + n, object.begin());
}

void BuildPresentationLookup(const PlanePalette& palette, uint32_t lookup[256]) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry& e = palette[i];
    lookup[i] = 0xFF000000u | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
  }
  // A plane's pixels are bytes, so the lookup needs a colour for all 256 values.
  for (int i = kPaletteEntries; i < 256; ++i) lookup[i] = 0xFF000000u;
}

void RealizeScreenPalette(Engine& ctx) {
  PaletteState& state = ctx.palette;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (!ctx.planeInUse[p]) continue;
    // On an 8-bit output the screen palette's entries are animated in place; on a true-colour
    // output a new palette replaces it. Both leave the same 236 colours behind here.
    state.screenPalette = state.planes[p].display;
    // The lookup must be rebuilt with every change of screenPalette, since true-colour frames read
    // only the lookup. With planes 1 and 2 in use, plane 1 supplies both.
    BuildPresentationLookup(state.screenPalette, state.screenLookup);
    return;
  }
}

}  // namespace velmo
