// The palette designer's operations. Each works on the current plane's display palette and
// keeps the selection, stencil and channel masks; the random styles draw from the program's
// shared generator in the documented order, so a seeded run repeats exactly.
#include "raster/palette_designer.h"

#include <algorithm>
#include <cmath>

namespace velmo {
namespace {

// Indexes an entry's colour by Channel so that the operations can loop over ch 0..2; a value other
// than kRed or kGreen selects blue. This overload returns a reference and is the one edits write
// through.
uint8_t& Ch(PaletteEntry& e, int ch) {
  return ch == kRed ? e.red : ch == kGreen ? e.green : e.blue;
}
uint8_t Ch(const PaletteEntry& e, int ch) {
  return ch == kRed ? e.red : ch == kGreen ? e.green : e.blue;
}
// Plain sum of the channels, 0..765, so thresholds compared with it are on that scale and not on
// 0..255.
int32_t Brightness(const PaletteEntry& e) {
  return e.red + e.green + e.blue;
}
uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
bool ValidEntry(int32_t i) {
  return i >= 0 && i < kPaletteEntries;
}

}  // namespace

// With no flag set both this and LastSelected give -1, so callers that compute last - first get a
// distance of 0 and callers that index must test for a negative result first.
int32_t FirstSelected(const EntryMask& mask) {
  for (int32_t i = 0; i < kPaletteEntries; ++i)
    if (mask.flag[i]) return i;
  return -1;
}

int32_t LastSelected(const EntryMask& mask) {
  for (int32_t i = kPaletteEntries - 1; i >= 0; --i)
    if (mask.flag[i]) return i;
  return -1;
}

// The editor palettes are built from the display palettes here; the masks and undo palettes get
// their starting contents in the first Open.
PaletteDesigner::PaletteDesigner(ModuleHost host) : host_(host) {
  for (int p = 0; p < kPlaneCount; ++p) state_.editor[p] = MakeAnimatedPalette(DisplayOf(p));
}

// The plane is clamped before the host is asked, so a number outside the planes yields the nearest
// one.
PlanePalette& PaletteDesigner::DisplayOf(int32_t plane) {
  return host_.Palettes(static_cast<uint32_t>(std::clamp(plane, 0, kPlaneCount - 1))).display;
}

// Covers the entry masks of the current plane only; channel masks are tested separately with
// ChannelFree at each write.
bool PaletteDesigner::Editable(int32_t i) const {
  return Selection().flag[i] && !Stencilled().flag[i];
}

// There is one undo level per plane: each call overwrites the last copy, so it has to run before
// the operation's first write to the display palette.
void PaletteDesigner::SaveUndo() {
  state_.undo[state_.currentPlane] = display();
}

// Edits go to the display palette, while the page paints from the editor palette; this call
// carries the result across. It uses currentPlane, so the plane must not change in the middle of
// an operation.
void PaletteDesigner::Finish() {
  AnimatePalette(state_.editor[state_.currentPlane], display());
}

void PaletteDesigner::Open() {
  if (!state_.opened) {
    for (int p = 0; p < kPlaneCount; ++p) {
      state_.selection[p] = {};
      state_.selection[p].flag[0] = 1;
      state_.stencil[p] = {};
      // Gives Undo something to restore before the first edit: undoing right after the first
      // opening leaves the colours as they are.
      state_.undo[p] = DisplayOf(p);
    }
    state_.opened = true;
  }
  for (int p = 0; p < kPlaneCount; ++p) AnimatePalette(state_.editor[p], DisplayOf(p));
}

// An armed copy or merge stays armed across a plane change, which is how it reaches another plane.
// The clamp keeps currentPlane a valid index for all the per-plane arrays in the state.
void PaletteDesigner::ChoosePlane(int32_t plane) {
  state_.currentPlane = std::clamp(plane, 0, kPlaneCount - 1);
}

// Each flag is rewritten, so the old selection is dropped: (9, 4) leaves exactly 4..9 set. Bounds
// outside the palette need no check because only valid entries are visited; a range wholly outside
// clears the selection.
void PaletteDesigner::SelectRange(int32_t fromEntry, int32_t toEntry) {
  EntryMask& sel = state_.selection[state_.currentPlane];
  int32_t lo = std::min(fromEntry, toEntry), hi = std::max(fromEntry, toEntry);
  for (int32_t i = 0; i < kPaletteEntries; ++i) sel.flag[i] = i >= lo && i <= hi;
}

void PaletteDesigner::SetSelected(int32_t entry, bool selected) {
  if (ValidEntry(entry)) state_.selection[state_.currentPlane].flag[entry] = selected;
}

void PaletteDesigner::SetChannelMask(Channel channel, bool masked) {
  state_.channelMask[channel] = masked;
}

void PaletteDesigner::Negative() {
  SaveUndo();
  PlanePalette& pal = display();
  // 255 - v is its own inverse (40 becomes 215, then 40 again), so a second Negative with the same
  // masks restores the colours.
  for (int32_t i = 0; i < kPaletteEntries; ++i)
    if (Editable(i))
      for (int ch = 0; ch < 3; ++ch)
        if (ChannelFree(ch)) Ch(pal[i], ch) = static_cast<uint8_t>(255 - Ch(pal[i], ch));
  Finish();
}

// One pass over entries 1..234 in increasing order; each takes the already smoothed left
// neighbour. `protect` stands in for the stencil mask.
void PaletteDesigner::SmoothPass(const EntryMask& protect) {
  PlanePalette& pal = display();
  // Entries 0 and 235 are skipped because they lack a neighbour on one side; they still feed into
  // entries 1 and 234.
  for (int32_t i = 1; i < kPaletteEntries - 1; ++i) {
    if (!Selection().flag[i] || protect.flag[i]) continue;
    // The weights 1, 3 and 1 add up to the divisor 5, so the result cannot exceed 255 and a flat
    // run stays flat. Example: 60 between two 10s becomes (10 + 180 + 10) / 5 = 40, and the next
    // entry then uses that 40.
    for (int ch = 0; ch < 3; ++ch)
      if (ChannelFree(ch))
        Ch(pal[i], ch) = static_cast<uint8_t>(
            (Ch(pal[i - 1], ch) + 3 * Ch(pal[i], ch) + Ch(pal[i + 1], ch)) / 5);
  }
}

void PaletteDesigner::Smooth() {
  SaveUndo();
  SmoothPass(Stencilled());
  Finish();
}

void PaletteDesigner::Rough() {
  SaveUndo();
  PlanePalette& pal = display();
  ::velmo::Random& rng = host_.random();
  for (int32_t i = 1; i < kPaletteEntries - 1; ++i) {
    // Skipped entries and masked channels draw no number, so the masks affect which random values
    // later entries receive.
    if (!Editable(i)) continue;
    for (int ch = 0; ch < 3; ++ch) {
      if (!ChannelFree(ch)) continue;
      int32_t v = Ch(pal[i], ch) + rng.Next() % 21 - 10;
      // A sum outside 0..255 is dropped rather than clamped: 250 with a draw of +8 stays 250.
      if (v >= 0 && v <= 255) Ch(pal[i], ch) = static_cast<uint8_t>(v);
    }
  }
  Finish();
}

void PaletteDesigner::Shift() {
  SaveUndo();
  PlanePalette& pal = display();
  for (int32_t i = 0; i < kPaletteEntries; ++i) {
    if (!Editable(i)) continue;
    PaletteEntry& e = pal[i];
    // Red is overwritten first, so its old value must be kept for blue: (10, 20, 30) becomes (20,
    // 30, 10). A masked channel keeps its value but is still read as the source of its neighbour.
    uint8_t oldRed = e.red;
    if (ChannelFree(kRed)) e.red = e.green;
    if (ChannelFree(kGreen)) e.green = e.blue;
    if (ChannelFree(kBlue)) e.blue = oldRed;
  }
  Finish();
}

// A straight ramp from entry `first` to entry `last` (which keeps its colour) over the
// entries between that are not stencilled; nothing for a distance below 2.
void PaletteDesigner::GradientOver(int32_t first, int32_t last) {
  int32_t s = last - first;
  // Also covers an empty selection, where both ends are -1 and the distance is 0.
  if (s < 2 || !ValidEntry(first) || !ValidEntry(last)) return;
  PlanePalette& pal = display();
  const PaletteEntry cf = pal[first], cl = pal[last];
  // Only the stencil is tested here, so unselected entries inside the range are recoloured too. At
  // k = 0 the first entry gets its own colour back.
  for (int32_t k = 0; k < s; ++k) {
    if (Stencilled().flag[first + k]) continue;
    // Weighted mean of the end colours, truncated: from 0 to 100 over a distance of 4 the entries
    // become 0, 25, 50 and 75, and the last one keeps its 100.
    for (int ch = 0; ch < 3; ++ch)
      if (ChannelFree(ch))
        Ch(pal[first + k], ch) = static_cast<uint8_t>(
            (uint32_t{Ch(cf, ch)} * (s - k) + uint32_t{Ch(cl, ch)} * k) / static_cast<uint32_t>(s));
  }
}

void PaletteDesigner::Gradient() {
  SaveUndo();
  GradientOver(FirstSelected(Selection()), LastSelected(Selection()));
  Finish();
}

void PaletteDesigner::Reverse() {
  SaveUndo();
  int32_t f = FirstSelected(Selection()), l = LastSelected(Selection());
  PlanePalette& pal = display();
  // An empty selection gives a distance of 0 and two adjacent entries give 1, so neither is
  // changed. Unselected entries between the ends are swapped along with the rest.
  if (l - f >= 2) {
    // Only the lower entry's stencil protects a pair.
    for (int32_t i = f, j = l; i < j; ++i, --j) {
      if (Stencilled().flag[i]) continue;
      for (int ch = 0; ch < 3; ++ch)
        if (ChannelFree(ch)) std::swap(Ch(pal[i], ch), Ch(pal[j], ch));
    }
  }
  Finish();
}

void PaletteDesigner::CopyTo() {
  // This undo copy doubles as the source colours that RunPendingCopy reads later.
  SaveUndo();
  state_.pending = DesignerState::Pending::kCopyTo;
  state_.sourcePlane = state_.currentPlane;
  state_.sourceFirst = FirstSelected(Selection());
  state_.sourceLast = LastSelected(Selection());
  Finish();
}

void PaletteDesigner::MergeTo() {
  CopyTo();
  // Must follow CopyTo, which sets pending to kCopyTo.
  state_.pending = DesignerState::Pending::kMergeTo;
}

void PaletteDesigner::MouseReleased() {
  if (state_.pending == DesignerState::Pending::kNone) return;
  RunPendingCopy();
  // Cleared only after the run, because RunPendingCopy reads pending to tell a merge from a copy.
  state_.pending = DesignerState::Pending::kNone;
  Finish();
}

// The armed copy or merge: the source range (of the source plane's undo palette, the copy
// taken when the button was pressed) resampled onto the current selection's range.
void PaletteDesigner::RunPendingCopy() {
  int32_t s0 = state_.sourceFirst, s1 = state_.sourceLast;
  int32_t f = FirstSelected(Selection()), l = LastSelected(Selection());
  // Either range is -1 when nothing was selected, at the button press or now; the operation is
  // then dropped.
  if (s0 < 0 || f < 0 || f > l) return;
  const PlanePalette source = state_.undo[state_.sourcePlane];
  // On the source plane the undo palette already holds the colours from the button press; another
  // plane needs its own copy before it is overwritten.
  if (state_.currentPlane != state_.sourcePlane) SaveUndo();
  bool merge = state_.pending == DesignerState::Pending::kMergeTo;
  PlanePalette& pal = display();
  // Source entries per destination entry: 10..19 onto five entries gives a step of 2 and takes 10,
  // 12, 14, 16, 18; onto twenty entries the step is 0.5 and each source entry is used twice.
  float step = static_cast<float>(s1 - s0 + 1) / static_cast<float>(l - f + 1);
  float pos = static_cast<float>(s0);
  for (int32_t i = f; i <= l; ++i) {
    // A stencilled entry is passed before pos advances, so the next free entry takes the source
    // colour at the unchanged position.
    if (Stencilled().flag[i]) continue;
    int32_t j = std::clamp(static_cast<int32_t>(pos), 0, kPaletteEntries - 1);
    pos += step;
    for (int ch = 0; ch < 3; ++ch) {
      if (!ChannelFree(ch)) continue;
      uint8_t& c = Ch(pal[i], ch);
      c = merge ? static_cast<uint8_t>((c + Ch(source[j], ch)) / 2) : Ch(source[j], ch);
    }
  }
}

void PaletteDesigner::Random() {
  int32_t style = state_.randomStyle % 4;
  state_.randomStyle += 1;
  // The four style methods neither save the undo copy nor animate the editor palette, so both are
  // done here around them.
  SaveUndo();
  switch (style) {
    case 0:
      RandomWalk(16, 16, 16);
      break;
    case 1:
      RandomWander(16, 16, 16);
      break;
    case 2:
      RandomSparkle(16, 16, 16);
      break;
    default:
      RandomPeak();
      break;
  }
  Finish();
}

void PaletteDesigner::RandomWalk(int32_t a, int32_t b, int32_t c) {
  ::velmo::Random& rng = host_.random();
  int32_t step[3];
  // Steps are drawn blue first but the colours below red first; changing either order changes what
  // a seeded run produces. The max keeps the divisor at 1 or more.
  step[kBlue] = rng.Next() % std::max(c, 1);
  step[kGreen] = rng.Next() % std::max(b, 1);
  step[kRed] = rng.Next() % std::max(a, 1);
  int32_t colour[3];
  for (int32_t& v : colour) v = rng.Next() & 255;
  PlanePalette& pal = display();
  for (int32_t i = 0; i < kPaletteEntries; ++i) {
    if (!Editable(i)) continue;
    // The walk advances only on editable entries, and in all channels, masked or not. At a limit
    // the colour holds for one entry and the step turns round: 250 with step 10 gives 250, then
    // 240.
    for (int ch = 0; ch < 3; ++ch) {
      int32_t v = colour[ch] + step[ch];
      if (v >= 0 && v <= 255)
        colour[ch] = v;
      else
        step[ch] = -step[ch];
    }
    for (int ch = 0; ch < 3; ++ch)
      if (ChannelFree(ch)) Ch(pal[i], ch) = static_cast<uint8_t>(colour[ch]);
  }
}

void PaletteDesigner::RandomWander(int32_t a, int32_t b, int32_t c) {
  ::velmo::Random& rng = host_.random();
  const int32_t limit[3] = {std::max(a, 1), std::max(b, 1), std::max(c, 1)};
  int32_t step[3];
  for (int ch = 0; ch < 3; ++ch) step[ch] = rng.Next() % limit[ch];
  int32_t colour[3];
  for (int32_t& v : colour) v = rng.Next() & 255;
  PlanePalette& pal = display();
  for (int32_t i = 0; i < kPaletteEntries; ++i) {
    if (!Editable(i)) continue;
    for (int ch = 0; ch < 3; ++ch) {
      int32_t v = colour[ch] + step[ch];
      if (v >= 0 && v <= 255)
        colour[ch] = v;
      else
        step[ch] = step[ch] > 0 ? -(rng.Next() % limit[ch]) : rng.Next() % limit[ch];
    }
    for (int ch = 0; ch < 3; ++ch)
      if (ChannelFree(ch)) Ch(pal[i], ch) = static_cast<uint8_t>(colour[ch]);
  }
}

void PaletteDesigner::RandomSparkle(int32_t a, int32_t b, int32_t c) {
  ::velmo::Random& rng = host_.random();
  // Drawn before RandomWander consumes its numbers; moving it would change seeded results.
  int32_t K = rng.Next() % 128 + 128;
  RandomWander(a, b, c);
  EntryMask spared = Stencilled();
  int32_t f = FirstSelected(Selection()), l = LastSelected(Selection());
  int32_t s = l - f;
  // With an empty selection s is 0, so no spark is placed and f = -1 is never used as an index.
  PlanePalette& pal = display();
  // Sparks: halfway to white, whatever the selection and stencil say; they are then spared.
  for (int32_t n = 0; n < s / 16; ++n) {
    // The same entry may be drawn twice and is then brightened twice: 100 becomes 177, then 216.
    int32_t j = f + rng.Next() % (s + 1);
    spared.flag[j] = 1;
    for (int ch = 0; ch < 3; ++ch)
      if (ChannelFree(ch)) Ch(pal[j], ch) = static_cast<uint8_t>((Ch(pal[j], ch) + 255) / 2);
  }
  int32_t passes = rng.Next() % 3 + 2;
  // Runs one pass fewer than the number drawn. Each pass halves the unspared colours, blacks out
  // those darker than K / p (for K = 200: 200, 100, 66), then smooths, which spreads the sparks
  // into their neighbours.
  for (int32_t p = 1; p < passes; ++p) {
    for (int32_t i = 0; i < kPaletteEntries; ++i)
      if (Selection().flag[i] && !spared.flag[i])
        for (int ch = 0; ch < 3; ++ch)
          if (ChannelFree(ch)) Ch(pal[i], ch) = static_cast<uint8_t>(Ch(pal[i], ch) / 2);
    for (int32_t i = 0; i < kPaletteEntries; ++i)
      if (Selection().flag[i] && !spared.flag[i] && Brightness(pal[i]) < K / p)
        for (int ch = 0; ch < 3; ++ch)
          if (ChannelFree(ch)) Ch(pal[i], ch) = 0;
    int32_t smooths = rng.Next() % (16 / p) + 4;
    for (int32_t n = 0; n < smooths; ++n) SmoothPass(spared);
  }
}

void PaletteDesigner::RandomPeak() {
  ::velmo::Random& rng = host_.random();
  float factor[3];
  for (float& v : factor) v = static_cast<float>(rng.Next()) * (1.0f / 32767.0f) * 0.7f;
  // With one shared factor the ends become darker versions of the middle colour; otherwise each
  // channel fades by its own amount.
  if (rng.Next() & 1) factor[kRed] = factor[kGreen] = factor[kBlue];
  int32_t f = FirstSelected(Selection()), l = LastSelected(Selection());
  // Comes after the factor draws, so an empty selection still uses up four random numbers.
  if (f < 0) return;
  int32_t m = (f + l) / 2;
  PlanePalette& pal = display();
  bool mFree = !Stencilled().flag[m];
  for (int ch = 0; ch < 3; ++ch) {
    if (!ChannelFree(ch)) continue;
    // The sum reaches 259 at most, and 256..259 wrap to 0..3. The number is drawn even when the
    // middle entry is stencilled.
    uint8_t v = static_cast<uint8_t>((64 + rng.Next() % 196) % 256);
    if (mFree) Ch(pal[m], ch) = v;
  }
  for (int ch = 0; ch < 3; ++ch) {
    if (!ChannelFree(ch)) continue;
    // The ends are derived from the middle as it now stands, so the middle must be set first, and
    // both must be set before the ramps read them.
    uint8_t end = Clamp255(static_cast<int32_t>(Ch(pal[m], ch) * factor[ch]));
    for (int32_t i : {f, l})
      if (!Stencilled().flag[i]) Ch(pal[i], ch) = end;
  }
  GradientOver(f, m);
  GradientOver(m, l);
}

void PaletteDesigner::Undo() {
  // Replaces the whole palette regardless of masks. The undo copy is left in place, so a second
  // Undo changes nothing more.
  display() = state_.undo[state_.currentPlane];
  Finish();
}

void PaletteDesigner::Stencil(bool leftShift) {
  EntryMask& stencil = state_.stencil[state_.currentPlane];
  const PlanePalette& pal = display();
  if (!leftShift) {
    for (int32_t i = 0; i < kPaletteEntries; ++i)
      if (Selection().flag[i]) stencil.flag[i] = 1;
  } else {
    // Brightness peaks only; the ends and entry 234 are never marked.
    for (int32_t i = 1; i <= kPaletteEntries - 3; ++i) {
      int32_t here = Brightness(pal[i]);
      // The comparison is strict on both sides, so two equally bright neighbours at a summit are
      // both left unmarked. Flags already set stay set.
      if (Selection().flag[i] && here > Brightness(pal[i - 1]) && here > Brightness(pal[i + 1]))
        stencil.flag[i] = 1;
    }
  }
  Finish();
}

void PaletteDesigner::UnStencil() {
  EntryMask& stencil = state_.stencil[state_.currentPlane];
  for (int32_t i = 0; i < kPaletteEntries; ++i)
    if (Selection().flag[i]) stencil.flag[i] = 0;
  Finish();
}

void PaletteDesigner::MoveSliders(int32_t red, int32_t green, int32_t blue) {
  const int32_t position[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                               std::clamp(blue, 0, 255)};
  int32_t f = FirstSelected(Selection()), l = LastSelected(Selection());
  if (f < 0) return;
  PlanePalette& pal = display();
  // The first movement of a drag fixes the reference positions and the undo copy; later movements
  // must not renew them, as the scaling below is relative to both.
  if (!state_.sliderDrag) {
    state_.sliderDrag = true;
    for (int ch = 0; ch < 3; ++ch) state_.sliderStart[ch] = static_cast<float>(position[ch]);
    SaveUndo();
  }
  if (f == l) {
    if (!Stencilled().flag[f])
      for (int ch = 0; ch < 3; ++ch)
        if (ChannelFree(ch)) Ch(pal[f], ch) = static_cast<uint8_t>(position[ch]);
    Finish();
    return;
  }
  const PlanePalette& undo = state_.undo[state_.currentPlane];
  // Scales from the undo colours, not the displayed ones, so rounding and saturation do not build
  // up: with start 100 and position 150, 80 becomes 120 and 200 is capped at 255, and returning to
  // 100 restores both.
  for (int32_t i = f; i <= l; ++i) {
    if (Stencilled().flag[i]) continue;
    for (int ch = 0; ch < 3; ++ch) {
      // A masked channel's slider cannot move; a drag that began at 0 has no ratio and
      // leaves the channel as it was.
      float start = state_.sliderStart[ch];
      if (!ChannelFree(ch) || start == 0.0f) continue;
      float scaled = static_cast<float>(Ch(undo[i], ch)) * static_cast<float>(position[ch]) / start;
      Ch(pal[i], ch) = static_cast<uint8_t>(std::min(255, static_cast<int32_t>(scaled)));
    }
  }
  Finish();
}

// Lets the next MoveSliders record new start positions and a new undo copy.
void PaletteDesigner::EndSliderDrag() {
  state_.sliderDrag = false;
}

int32_t PaletteDesigner::Import(const char* fileName) {
  // Taken before the outcome is known, so a failed read also replaces the previous undo copy.
  SaveUndo();
  int32_t ok = ReadPaletteFile(&state_.editor[state_.currentPlane], display(), fileName,
                               kPaletteFileSignature);
  Finish();
  return ok;
}

int32_t PaletteDesigner::Export(const char* fileName) {
  // The palette is not altered by exporting, so an Undo straight afterwards has no visible effect.
  SaveUndo();
  int32_t ok = WritePaletteFile(fileName, display(), kPaletteFileSignature);
  Finish();
  return ok;
}

}  // namespace velmo
