// The software rasteriser beside cairo (A8 image surface, antialiasing off, even-odd fill)
// and pixman (nearest-filter stretch) on a 1280 x 960 8-bit surface. Each pair draws the same
// fixed-seed primitives; names read FillQuads/velmo beside FillQuads/cairo and so on. Run with
// --benchmark_format=json for machine-readable output.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "platform/gfx/draw_context.h"

namespace {

using namespace velmo::gfx;

// Times two renderers on equal work: one seeded set of shapes is generated once, and paired
// functions walk the same list with the same colour sequence, one through DrawContext, the other
// through cairo. Each function creates its surface and context before the timed loop and paints
// over the same pixels on each pass without clearing them. The stretch pair takes no shapes; both
// sides enlarge the same byte ramp four times in each direction.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 960;

struct Shapes {
  std::vector<std::vector<Point>> quads, triangles;
  std::vector<std::pair<Point, Point>> lines, wide;
  // widths[i] belongs to wide[i], so the two lists must grow together; the segments in lines have
  // no entry here and are drawn one pixel wide.
  std::vector<int32_t> widths;
};

// Quads and triangles up to 200 pixels across scattered over (and a little beyond) the
// surface; lines and wide segments between any two points of the surface.
const Shapes& TheShapes() {
  static const Shapes shapes = [] {
    Shapes s;
    // The fixed seed makes the list repeatable, but the standard leaves the algorithm of
    // uniform_int_distribution open, so another standard library may give other shapes. Adding or
    // reordering a draw changes the shapes after it.
    std::mt19937 rng(1234);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto cluster = [&](int n) {
      // The centre may lie 64 pixels outside and a vertex 100 further, so x can run from -164 to
      // 1444 and y from -164 to 1124; shapes can be cut by the edge or miss the surface
      // altogether.
      const int cx = uni(-64, kWidth + 64), cy = uni(-64, kHeight + 64);
      std::vector<Point> p(n);
      for (Point& q : p) q = {cx + uni(-100, 100), cy + uni(-100, 100)};
      return p;
    };
    for (int i = 0; i < 10000; ++i) s.quads.push_back(cluster(4));
    for (int i = 0; i < 10000; ++i) s.triangles.push_back(cluster(3));
    for (int i = 0; i < 10000; ++i)
      s.lines.push_back(
          {{uni(0, kWidth - 1), uni(0, kHeight - 1)}, {uni(0, kWidth - 1), uni(0, kHeight - 1)}});
    for (int i = 0; i < 1000; ++i) {
      s.wide.push_back(
          {{uni(0, kWidth - 1), uni(0, kHeight - 1)}, {uni(0, kWidth - 1), uni(0, kHeight - 1)}});
      s.widths.push_back(uni(2, 20));
    }
    return s;
  }();
  return shapes;
}

// --- velmo -------------------------------------------------------------------------------

void VelmoPolygons(benchmark::State& state, const std::vector<std::vector<Point>>& polys) {
  Bitmap bmp(kWidth, kHeight, 8);
  DrawContext dc(bmp.surface());
  dc.SelectPen(Pen::Null());
  for (auto _ : state) {
    uint32_t c = 1;
    for (const auto& p : polys) {
      // c starts at 1 in each pass, so the colours run 2, 3, ... 235, then 1, 2 and so on: c = 234
      // gives 235 and c = 235 gives 1. Zero never comes up.
      dc.SelectBrush(Brush::Solid(c++ % 235 + 1));
      dc.Polygon(p);
    }
    benchmark::DoNotOptimize(bmp.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
}

void VelmoLines(benchmark::State& state, bool wide) {
  const Shapes& s = TheShapes();
  const auto& segs = wide ? s.wide : s.lines;
  Bitmap bmp(kWidth, kHeight, 8);
  DrawContext dc(bmp.surface());
  for (auto _ : state) {
    for (size_t i = 0; i < segs.size(); ++i) {
      dc.SelectPen(Pen::Solid(wide ? s.widths[i] : 1, static_cast<Color>(i % 235 + 1)));
      dc.MoveTo(segs[i].first);
      dc.LineTo(segs[i].second);
    }
    benchmark::DoNotOptimize(bmp.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segs.size()));
}

void VelmoStretch(benchmark::State& state) {
  Bitmap src(kWidth / 4, kHeight / 4, 8);
  for (size_t i = 0; i < src.size(); ++i) src.data()[i] = static_cast<uint8_t>(i * 7);
  Bitmap dst(kWidth, kHeight, 8);
  DrawContext dc(dst.surface());
  for (auto _ : state) {
    dc.StretchCopy({0, 0, kWidth, kHeight}, src.surface(), {0, 0, kWidth / 4, kHeight / 4});
    benchmark::DoNotOptimize(dst.data());
  }
}

// --- cairo -------------------------------------------------------------------------------

struct CairoTarget {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kHeight);
  // Created from surface, so it must stay declared after it: members are initialised in order of
  // declaration.
  cairo_t* cr = cairo_create(surface);
  CairoTarget() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // SOURCE replaces the covered pixels instead of blending, so the alpha set by the caller is
    // stored as a plain byte value.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  }
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void CairoPolygons(benchmark::State& state, const std::vector<std::vector<Point>>& polys) {
  CairoTarget t;
  for (auto _ : state) {
    uint32_t c = 1;
    for (const auto& p : polys) {
      // An A8 surface keeps only alpha: c = 1 gives 2 / 255, which is stored as byte 2, the same
      // index the velmo side uses.
      cairo_set_source_rgba(t.cr, 0, 0, 0, (c++ % 235 + 1) / 255.0);
      cairo_move_to(t.cr, p[0].x, p[0].y);
      for (size_t k = 1; k < p.size(); ++k) cairo_line_to(t.cr, p[k].x, p[k].y);
      cairo_close_path(t.cr);
      cairo_fill(t.cr);
    }
    cairo_surface_flush(t.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(polys.size()));
}

void CairoLines(benchmark::State& state, bool wide) {
  const Shapes& s = TheShapes();
  const auto& segs = wide ? s.wide : s.lines;
  CairoTarget t;
  cairo_set_line_cap(t.cr, wide ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  for (auto _ : state) {
    for (size_t i = 0; i < segs.size(); ++i) {
      cairo_set_source_rgba(t.cr, 0, 0, 0, (i % 235 + 1) / 255.0);
      cairo_set_line_width(t.cr, wide ? s.widths[i] : 1.0);
      // Whole numbers are pixel corners in cairo, so the half moves the segment to pixel centres:
      // (10, 20) becomes (10.5, 20.5).
      cairo_move_to(t.cr, segs[i].first.x + 0.5, segs[i].first.y + 0.5);
      cairo_line_to(t.cr, segs[i].second.x + 0.5, segs[i].second.y + 0.5);
      cairo_stroke(t.cr);
    }
    cairo_surface_flush(t.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segs.size()));
}

// --- pixman ------------------------------------------------------------------------------

void PixmanStretch(benchmark::State& state) {
  const int sw = kWidth / 4, sh = kHeight / 4;
  // pixman wants 32-bit aligned bits and a stride in bytes that is a multiple of 4: 320 x 240
  // bytes make 19200 words, and the widths 320 and 1280 need no padding.
  std::vector<uint32_t> srcBits(static_cast<size_t>(sw) * sh / 4);
  std::vector<uint32_t> dstBits(static_cast<size_t>(kWidth) * kHeight / 4);
  auto* bytes = reinterpret_cast<uint8_t*>(srcBits.data());
  for (size_t i = 0; i < srcBits.size() * 4; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, sw, sh, srcBits.data(), sw);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, dstBits.data(), kWidth);
  pixman_transform_t scale;
  // The transform leads from destination to source, so 0.25 enlarges four times: the centre of
  // column 1279 maps to 1279.5 x 0.25 = 319.875, which lies in source column 319.
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
  pixman_image_set_transform(src, &scale);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dstBits.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}

}  // namespace

int main(int argc, char** argv) {
  // Building the shapes here keeps their cost out of the timed runs.
  const Shapes& s = TheShapes();
  benchmark::RegisterBenchmark("FillQuads/velmo", VelmoPolygons, s.quads);
  benchmark::RegisterBenchmark("FillQuads/cairo", CairoPolygons, s.quads);
  benchmark::RegisterBenchmark("FillTriangles/velmo", VelmoPolygons, s.triangles);
  benchmark::RegisterBenchmark("FillTriangles/cairo", CairoPolygons, s.triangles);
  benchmark::RegisterBenchmark("ThinLines/velmo", VelmoLines, false);
  benchmark::RegisterBenchmark("ThinLines/cairo", CairoLines, false);
  benchmark::RegisterBenchmark("WideLines/velmo", VelmoLines, true);
  benchmark::RegisterBenchmark("WideLines/cairo", CairoLines, true);
  benchmark::RegisterBenchmark("StretchNearest/velmo", VelmoStretch);
  benchmark::RegisterBenchmark("StretchNearest/pixman", PixmanStretch);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
