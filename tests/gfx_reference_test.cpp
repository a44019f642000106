// The fast rasteriser against the per-pixel reference: thousands of random scenes of
// polygons, polylines, lines, rectangles and inversions under random clips, with coordinates
// near the surface, far outside it and at the int32 limits, on 8-, 24- and 32-bit surfaces
// of either row order. Every pixel must match exactly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/draw_context.h"
#include "support/reference_raster.h"

namespace velmo::gfx {
namespace {

// The surface under test with guard-free raw storage and a reference copy of the same bytes.
struct Scene {
  // bytes counts bytes per pixel: 1, 3 or 4 for 8, 24 or 32 bits.
  int32_t width, height, bytes;
  // The surface keeps a raw pointer into this vector, so it must not be resized after
  // construction.
  std::vector<uint8_t> memory;
  Surface surface;
  std::vector<uint8_t> expected;  // width * height * bytes, drawing rows top first
  Rect clip;
  // A non-zero byte bars its pixel from painting, on top of whatever the clip rectangle allows.
  std::vector<uint8_t> excluded;  // width * height

  Scene(int32_t w, int32_t h, int32_t bpp, bool topDown, int32_t pad)
      : width(w), height(h), bytes(bpp / 8) {
    // The padding varies the stride away from the pixel width: 5 pixels of 24 bits with pad 2 give
    // rows of 17 bytes.
    const int32_t stride = w * bytes + pad;
    memory.assign(static_cast<size_t>(stride) * h, 0);
    surface = Surface{memory.data(), w, h, stride, bpp, topDown};
    expected.assign(static_cast<size_t>(w) * h * bytes, 0);
    clip = Rect{0, 0, w, h};
    excluded.assign(static_cast<size_t>(w) * h, 0);
  }
  // Rows are packed with no padding and do not depend on the surface's row order. In a 24-bit
  // scene of width 10, pixel (3, 2) starts at (2 * 10 + 3) * 3 = 69.
  uint8_t* Expected(int32_t x, int32_t y) {
    return &expected[(static_cast<size_t>(y) * width + x) * bytes];
  }
  // The clip stays within the surface, so testing it first also keeps the index into excluded in
  // range.
  bool Visible(int32_t x, int32_t y) const {
    return clip.Contains(x, y) && !excluded[static_cast<size_t>(y) * width + x];
  }
  // Paints without looking at the clip, so callers check Visible first.
  void Paint(int32_t x, int32_t y, Color c) {
    uint8_t* p = Expected(x, y);
    if (bytes == 1) {
      p[0] = static_cast<uint8_t>(c);
      return;
    }
    p[0] = static_cast<uint8_t>(BlueOf(c));
    p[1] = static_cast<uint8_t>(GreenOf(c));
    p[2] = static_cast<uint8_t>(RedOf(c));
    // FirstDifference compares all four bytes, so the rasteriser has to write 0 here as well.
    if (bytes == 4) p[3] = 0;
  }
  template <class Covers>
  void PaintWhere(Covers covers, Color c) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (Visible(x, y) && covers(x, y)) Paint(x, y, c);
  }
  // Index of the first differing pixel, or -1.
  int64_t FirstDifference() const {
    // Row() translates a drawing row to its place in memory, which lets one expected buffer serve
    // both row orders. Padding bytes are not compared.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (std::memcmp(surface.Row(y) + static_cast<size_t>(x) * bytes,
                        &expected[(static_cast<size_t>(y) * width + x) * bytes], bytes) != 0)
          return int64_t{y} * width + x;
    return -1;
  }
};

// All random choices come from one seeded engine, so adding, removing or reordering a draw changes
// every choice after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  // Both ends are included, so lo may equal hi but must not exceed it.
  int32_t Int(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
  }
  bool Chance(int percent) { return Int(0, 99) < percent; }

  // A point near the surface, far away, far along a line through the surface, or (when
  // `limits` allows) anywhere in the int32 range.
  Point MakePoint(int32_t w, int32_t h, bool limits) {
    // Half the points lie near the surface, a tenth far away and a fifth along a line; the last
    // fifth spans the int32 range, or joins the line case when limits is false.
    const int kind = Int(0, 9);
    if (kind <= 4) return {Int(-6, w + 6), Int(-6, h + 6)};
    if (kind == 5) return {Int(-2000000, 2000000), Int(-2000000, 2000000)};
    if (kind <= 7 || !limits) {
      const int64_t cx = Int(0, w), cy = Int(0, h);
      // The products need 64 bits only as a precaution for the sum: the largest, 40 * 50000000 =
      // 2000000000, still fits int32, and without limits it is 200000000, below 1 << 28.
      const int64_t dx = Int(-40, 40), dy = Int(-40, 40);
      const int64_t k = limits ? Int(1, 50000000) : Int(1, 5000000);
      return {Clamp(cx + dx * k, limits), Clamp(cy + dy * k, limits)};
    }
    return {Int(INT_MIN, INT_MAX), Int(INT_MIN, INT_MAX)};
  }
  // Sorting the corners keeps left <= right and top <= bottom. Equal coordinates are possible and
  // give an empty rectangle.
  Rect MakeRect(int32_t w, int32_t h) {
    Point a = MakePoint(w, h, true), b = MakePoint(w, h, true);
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  // Colour 0 is left out because surfaces start as zeros, where painting 0 could not be told from
  // painting nothing.
  Color MakeColor(int32_t bytes) {
    return bytes == 1 ? static_cast<Color>(Int(1, 255)) : static_cast<Color>(Int(1, 0xFFFFFF));
  }

 private:
  static int32_t Clamp(int64_t v, bool limits) {
    const int64_t bound = limits ? INT_MAX : (1 << 28);
    return static_cast<int32_t>(std::max<int64_t>(-bound, std::min<int64_t>(bound, v)));
  }
  std::mt19937 rng_;
};

// Makes the same change to the context and to the reference, so later operations are clipped alike
// in both. Two of the six cases change nothing.
void ChangeClip(Generator& g, Scene& s, DrawContext& dc) {
  switch (g.Int(0, 5)) {
    case 0: {
      const Rect r = g.MakeRect(s.width, s.height);
      dc.IntersectClipRect(r);
      s.clip = Intersect(s.clip, r);
      return;
    }
    case 1: {
      const Rect r = g.MakeRect(s.width, s.height);
      dc.ExcludeClipRect(r);
      // Exclusions accumulate and are marked even outside the current clip; only the two cases
      // that reset the clip clear them.
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          if (r.Contains(x, y)) s.excluded[static_cast<size_t>(y) * s.width + x] = 1;
      return;
    }
    case 2: {
      const Rect out = g.MakeRect(s.width, s.height);
      dc.SetOutputRect(out);
      dc.ResetClip();
      // The clip after a reset runs from the origin to the output rectangle's right and bottom,
      // ignoring its left and top. An output of (5, 5, 20, 12) on a 36 x 36 surface allows (0, 0,
      // 20, 12).
      s.clip = Intersect(Rect{0, 0, out.right, out.bottom}, Rect{0, 0, s.width, s.height});
      std::fill(s.excluded.begin(), s.excluded.end(), 0);
      return;
    }
    case 3:
      dc.RemoveClip();
      // Unlike the reset above, this opens the whole surface whatever output rectangle was set.
      s.clip = Rect{0, 0, s.width, s.height};
      std::fill(s.excluded.begin(), s.excluded.end(), 0);
      return;
    default:
      return;
  }
}

// A fifth of the pens are null, two fifths have width 0 or 1, and the rest are wide, mostly up to
// 12 pixels.
Pen MakePen(Generator& g, int32_t bytes) {
  const int kind = g.Int(0, 9);
  if (kind <= 1) return Pen::Null();
  if (kind <= 5) return Pen::Solid(g.Int(0, 1), g.MakeColor(bytes));
  return Pen::Solid(g.Chance(90) ? g.Int(2, 12) : g.Int(13, 40), g.MakeColor(bytes));
}

// The segments a pen draws for an open or closed chain, painted into the reference.
void PaintStroke(Scene& s, const Pen& pen, std::span<const Point> pts, bool closed) {
  if (pen.style != PenStyle::kSolid) return;
  // An open chain needs at least one point, or the unsigned subtraction would wrap; callers pass
  // two or more.
  const size_t segments = closed ? pts.size() : pts.size() - 1;
  for (size_t i = 0; i < segments; ++i) {
    // The modulo matters only for a closed chain, where it joins the last point back to the first.
    const Point a = pts[i], b = pts[(i + 1) % pts.size()];
    // Widths 0 and 1 follow the same thin-line rule.
    if (pen.width <= 1) {
      s.PaintWhere([&](int32_t x, int32_t y) { return reference::ThinLineCovers(a, b, x, y); },
                   pen.color);
    } else {
      s.PaintWhere(
          [&](int32_t x, int32_t y) { return reference::WideLineCovers(a, b, pen.width, x, y); },
          pen.color);
    }
  }
}

// Context and reference get the same operation. Pen, brush and clip stay set in the context, so an
// operation also runs with the state that earlier ones left behind.
void DrawRandomOperation(Generator& g, Scene& s, DrawContext& dc) {
  const int32_t w = s.width, h = s.height;
  const int kind = g.Int(0, 9);
  if (kind <= 4) {  // polygon or polyline
    const Pen pen = MakePen(g, s.bytes);
    // Only null and thin pens meet points at the int32 limits; points for wide pens stay within 1
    // << 28 of zero.
    const bool limits = pen.style == PenStyle::kNull || pen.width <= 1;
    std::vector<Point> pts(g.Int(2, kind <= 3 ? 8 : 5));
    for (Point& p : pts) p = g.MakePoint(w, h, limits);
    dc.SelectPen(pen);
    if (kind <= 3) {
      const Brush brush = g.Chance(80) ? Brush::Solid(g.MakeColor(s.bytes)) : Brush::Null();
      dc.SelectBrush(brush);
      dc.Polygon(pts);
      // Two points enclose no area, so only the outline is expected then.
      if (brush.style == BrushStyle::kSolid && pts.size() >= 3)
        s.PaintWhere([&](int32_t x, int32_t y) { return reference::PolygonCovers(pts, x, y); },
                     brush.color);
      // The outline goes on after the fill because the pen's pixels replace the brush's where both
      // cover.
      PaintStroke(s, pen, pts, true);
    } else {
      dc.Polyline(pts);
      PaintStroke(s, pen, pts, false);
    }
  } else if (kind == 5) {  // line from the current position
    const Pen pen = MakePen(g, s.bytes);
    const bool limits = pen.style == PenStyle::kNull || pen.width <= 1;
    const Point pts[2] = {g.MakePoint(w, h, limits), g.MakePoint(w, h, limits)};
    dc.SelectPen(pen);
    dc.MoveTo(pts[0]);
    dc.LineTo(pts[1]);
    PaintStroke(s, pen, pts, false);
  } else if (kind == 6) {
    const Rect r = g.MakeRect(w, h);
    const Color c = g.MakeColor(s.bytes);
    dc.FillRect(r, c);
    s.PaintWhere([&](int32_t x, int32_t y) { return r.Contains(x, y); }, c);
  } else if (kind == 7) {
    const Rect r = g.MakeRect(w, h);
    dc.Invert(r);
    // Inversion flips all bytes, including the fourth of a 32-bit pixel, which goes from 0 to 255
    // until something paints over it.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (s.Visible(x, y) && r.Contains(x, y))
          for (int32_t k = 0; k < s.bytes; ++k) s.Expected(x, y)[k] ^= 0xFF;
  } else {
    ChangeClip(g, s, dc);
  }
}

TEST(GfxReferenceTest, RandomScenesMatchPixelForPixel) {
  Generator g(20261218);
  // Fewer scenes under the (much slower) sanitizer build keep the test within seconds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr int kScenes = 1000;
#else
  constexpr int kScenes = 3000;
#endif
#elif defined(__SANITIZE_ADDRESS__)
  constexpr int kScenes = 1000;
#else
  constexpr int kScenes = 3000;
#endif
  for (int scene = 0; scene < kScenes; ++scene) {
    const int bppKind = g.Int(0, 9);
    const int32_t bpp = bppKind <= 6 ? 8 : (bppKind <= 8 ? 24 : 32);
    // Small surfaces keep the per-pixel reference affordable, since it tests each pixel for each
    // shape or segment.
    Scene s(g.Int(1, 36), g.Int(1, 36), bpp, g.Chance(70), g.Int(0, 5));
    DrawContext dc(s.surface);
    const int ops = g.Int(1, 8);
    for (int op = 0; op < ops; ++op) DrawRandomOperation(g, s, dc);
    // The comparison comes after the last operation, so a failure names the scene and pixel but
    // not the operation at fault.
    const int64_t diff = s.FirstDifference();
    ASSERT_EQ(diff, -1) << "scene " << scene << " (" << s.width << "x" << s.height << ", " << bpp
                        << " bpp) differs at x=" << diff % s.width << " y=" << diff / s.width;
  }
}

// Source pixel of destination offset k, straight from the documented formula.
int64_t ReferenceSource(int64_t k, int64_t corner, int64_t sourceExtent, int64_t destExtent) {
  const int64_t as = sourceExtent < 0 ? -sourceExtent : sourceExtent;
  const int64_t ad = destExtent < 0 ? -destExtent : destExtent;
  // Scales the centre of the destination pixel and rounds down. Stretching 4 source pixels to 8, k
  // = 3 gives 7 * 4 / 16 = 1.
  const int64_t j = static_cast<int64_t>((static_cast<__int128>(2 * k + 1) * as) / (2 * ad));
  // A negative extent runs backwards from just before the corner: with corner 10, j = 0 reads
  // pixel 9.
  return sourceExtent < 0 ? corner - 1 - j : corner + j;
}

uint32_t ReferenceNearest(const std::vector<uint32_t>& table, uint32_t c) {
  int64_t best = -1;
  uint32_t index = 0;
  for (uint32_t i = 0; i < table.size(); ++i) {
    const int64_t dr = int64_t{RedOf(c)} - RedOf(table[i]);
    const int64_t dg = int64_t{GreenOf(c)} - GreenOf(table[i]);
    const int64_t db = int64_t{BlueOf(c)} - BlueOf(table[i]);
    const int64_t d = dr * dr + dg * dg + db * db;
    // The strict comparison gives ties to the lowest index, and an empty table yields 0.
    if (best < 0 || d < best) best = d, index = i;
  }
  return index;
}

TEST(GfxReferenceTest, RandomStretchCopiesMatchTheFormula) {
  Generator g(77);
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t bpps[3] = {8, 24, 32};
    const int32_t sbpp = bpps[g.Int(0, 2)], tbpp = bpps[g.Int(0, 2)];
    Scene src(g.Int(1, 20), g.Int(1, 20), sbpp, g.Chance(50), g.Int(0, 3));
    Scene dst(g.Int(1, 24), g.Int(1, 24), tbpp, g.Chance(50), g.Int(0, 3));
    // Tables hold at most 12 colours, while 8-bit source pixels go up to 14, so some indices lie
    // past the end.
    std::vector<uint32_t> sourceTable(g.Int(0, 12)), targetTable(g.Int(0, 12));
    for (uint32_t& c : sourceTable) c = static_cast<uint32_t>(g.Int(0, 0xFFFFFF));
    for (uint32_t& c : targetTable) c = static_cast<uint32_t>(g.Int(0, 0xFFFFFF));
    for (int32_t y = 0; y < src.height; ++y)
      for (size_t k = 0; k < static_cast<size_t>(src.width * src.bytes); ++k)
        src.surface.Row(y)[k] = static_cast<uint8_t>(g.Int(0, sbpp == 8 ? 14 : 255));
    const auto extent = [&](int32_t size) {
      // Extents are never zero. Most are at most about twice the size, a tenth may reach 1 << 30,
      // and the negative ones mirror the copy.
      const int32_t v = g.Chance(90) ? g.Int(1, 2 * size + 2) : g.Int(1, 1 << 30);
      return g.Chance(30) ? -v : v;
    };
    const StretchRect to{g.Int(-10, dst.width + 10), g.Int(-10, dst.height + 10), extent(dst.width),
                         extent(dst.height)};
    const StretchRect from{g.Int(-4, src.width + 4), g.Int(-4, src.height + 4), extent(src.width),
                           extent(src.height)};
    DrawContext dc(dst.surface);
    if (g.Chance(50)) {
      const Rect r = g.MakeRect(dst.width, dst.height);
      dc.IntersectClipRect(r);
      dst.clip = Intersect(dst.clip, r);
    }
    dc.StretchCopy(to, src.surface, from, sourceTable, targetTable);
    for (int32_t y = 0; y < dst.height; ++y)
      for (int32_t x = 0; x < dst.width; ++x) {
        if (!dst.Visible(x, y)) continue;
        // k counts from the starting corner. With to.x = 10 and width -4 the copy covers x = 9
        // down to 6, giving k = 0 to 3.
        const int64_t kx = to.width < 0 ? int64_t{to.x} - 1 - x : int64_t{x} - to.x;
        const int64_t ky = to.height < 0 ? int64_t{to.y} - 1 - y : int64_t{y} - to.y;
        if (kx < 0 || kx >= std::abs(int64_t{to.width}) || ky < 0 ||
            ky >= std::abs(int64_t{to.height}))
          continue;
        const int64_t sx = ReferenceSource(kx, from.x, from.width, to.width);
        const int64_t sy = ReferenceSource(ky, from.y, from.height, to.height);
        // Destination pixels whose source lies outside the picture are left untouched.
        if (sx < 0 || sx >= src.width || sy < 0 || sy >= src.height) continue;
        const uint8_t* sp = src.surface.Row(static_cast<int32_t>(sy)) + sx * src.bytes;
        uint32_t colour = 0;
        if (src.bytes == 1) {
          colour = sp[0] < sourceTable.size() ? sourceTable[sp[0]] : 0;
        } else {
          colour = Rgb(sp[2], sp[1], sp[0]);
        }
        Color out = colour;
        // Between 8-bit surfaces the index is copied as it is, without consulting either table;
        // only a true-colour source is matched to the target table.
        if (dst.bytes == 1) out = src.bytes == 1 ? sp[0] : ReferenceNearest(targetTable, colour);
        dst.Paint(x, y, out);
      }
    ASSERT_EQ(dst.FirstDifference(), -1) << "trial " << trial;
  }
}

}  // namespace
}  // namespace velmo::gfx
