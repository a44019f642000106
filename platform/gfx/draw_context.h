// A drawing context over one surface: the selected pen and brush, the clip and the current
// position, and the drawing operations the modules, the overlays and the frame loop use.
//
// Coverage rules (the same for every operation; all coordinates are int32 and may lie far
// outside the surface, up to the int32 limits: what falls outside the clip is cut away
// exactly, nothing wraps):
// - Pixel (x, y) is the unit square [x, x + 1) x [y, y + 1); its centre is (x + 0.5, y + 0.5).
// - Filled polygons use the alternate (even-odd) rule on pixel centres: the polygon's edges
//   join the integer vertices (closing edge included) and pixel (x, y) is filled when the
//   horizontal line through its centre crosses an odd number of edges at crossing points
//   xc <= x + 0.5. A centre lying exactly on an edge therefore belongs to the region on the
//   edge's right: left sides of a shape are in, right sides out. Centre lines never meet a
//   vertex (vertices are at integer y), so horizontal edges cover nothing, the top row of a
//   shape is in and its bottom row out. A rectangle
//   polygon (l, t)-(r, t)-(r, b)-(l, b) fills exactly columns l .. r - 1 and rows t .. b - 1.
// - Thin pens (width 1 or less) draw the line pixel walk of line_walk.h: the pixels of a
//   segment from its start up to but excluding its end point.
// - Wide pens (width w >= 2) draw every pixel (x, y) whose integer position is at most w / 2
//   from the segment, measured exactly (4 * distance^2 <= w^2): a stroke with round ends that
//   includes both end points. A zero-length or (x, y)-(x + 1, y + 1) segment is a round dot.
//   Widths above kMaxPenWidth are drawn as kMaxPenWidth.
// - Rectangles (FillRect, Invert) cover columns left .. right - 1 and rows top .. bottom - 1.
// - Only pixels inside the clip are written: the clip rectangle (never larger than the
//   surface) minus the pixels excluded by ExcludeClipRect / ExcludeClipMask.
// A default-made context has no surface and every drawing operation does nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/coverage_mask.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/surface.h"

namespace velmo::gfx {

enum class PenStyle : uint8_t { kNull, kSolid };
enum class BrushStyle : uint8_t { kNull, kSolid };

struct Pen {
  PenStyle style = PenStyle::kSolid;
  int32_t width = 1;  // pixels; 1 or less is a thin pen
  Color color = 0;    // palette index (8-bit surfaces) or 0x00RRGGBB

  static Pen Null() { return Pen{PenStyle::kNull, 1, 0}; }
  static Pen Solid(int32_t width, Color color) { return Pen{PenStyle::kSolid, width, color}; }
};

struct Brush {
  BrushStyle style = BrushStyle::kSolid;
  Color color = 0;

  static Brush Null() { return Brush{BrushStyle::kNull, 0}; }
  static Brush Solid(Color color) { return Brush{BrushStyle::kSolid, color}; }
};

inline constexpr int32_t kMaxPenWidth = 16384;

// The pixels of a cubic Bezier chain (1 + 3 n points: start, then two control points and an
// end point per curve) as a polyline through integer points: each curve is cut into enough
// straight pieces that no piece strays more than a fifth of a pixel from the curve (before
// rounding to the nearest integer point), at most 4096 pieces per curve. Appends to `out`,
// which receives the chain's first point followed by each piece's end (repeats dropped; a
// chain that collapses to one point gives it twice); points beyond the last whole curve are
// ignored. With `cull`, parts of a curve whose control points all lie more than a pixel
// outside `cull` become single chords (which lie outside too), so far-away parts cost
// nothing; the pieces near `cull` are then chosen per part and may differ from the uncut
// result (both keep within the tolerance).
void FlattenBezier(std::span<const Point> points, std::vector<Point>& out,
                   const Rect* cull = nullptr);

class DrawContext {
 public:
  DrawContext() = default;
  // A context drawing into `target` (which must outlive it) with a solid black (0) thin pen,
  // a solid brush of colour 0, the clip and output rectangle equal to the whole surface and
  // the current position (0, 0).
  explicit DrawContext(const Surface& target);

  const Surface& target() const { return target_; }
  bool HasSurface() const { return !target_.Empty(); }
  Rect Bounds() const { return Rect{0, 0, target_.width, target_.height}; }

  // The output rectangle (the part of the surface a frame is shown in); ResetClip uses its
  // right and bottom edges.
  void SetOutputRect(const Rect& output) { output_ = output; }
  const Rect& OutputRect() const { return output_; }

  // Selected drawing objects; each Select returns the one it replaces.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }

  // Clip. The clip rectangle only ever shrinks by IntersectClipRect; ResetClip makes it the
  // rectangle from (0, 0) to the output rectangle's right and bottom edges (cut to the
  // surface), RemoveClip the whole surface; both forget every exclusion.
  void IntersectClipRect(const Rect& r);
  void ResetClip();
  void RemoveClip();
  void ExcludeClipRect(const Rect& r);
  // Removes the mask's inside pixels (coverage >= CoverageMask::kInside) from the clip.
  void ExcludeClipMask(const CoverageMask& mask);
  const Rect& ClipBox() const { return clip_; }
  bool HasExclusions() const { return !excluded_.empty(); }
  // True when (x, y) lies in the clip (and therefore on the surface).
  bool PixelVisible(int32_t x, int32_t y) const;

  // Current position and thin or wide lines from it; LineTo moves the position to `p`.
  void MoveTo(Point p) { position_ = p; }
  Point Position() const { return position_; }
  void LineTo(Point p);

  // Fills r with colour c (the pen is not used).
  void FillRect(const Rect& r, Color c);
  // Fills r with the selected brush (nothing with a null brush).
  void FillRect(const Rect& r);
  // Fills the polygon with the brush (even-odd rule), then outlines it with the pen as a
  // closed polyline. Fewer than 2 points draw nothing; 2 points draw the outline only.
  void Polygon(std::span<const Point> points);
  // Open polyline with the pen: segment k from points[k] to points[k + 1]; with a thin pen
  // the last point itself is not drawn. The current position is neither used nor changed.
  void Polyline(std::span<const Point> points);
  // FlattenBezier of the points, culled to the clip grown by the pen width, drawn as a
  // Polyline with the pen.
  void PolyBezier(std::span<const Point> points);
  // One pixel in colour c when it lies in the clip.
  void SetPixel(int32_t x, int32_t y, Color c);
  // Colour c on the mask's inside pixels that lie in the clip.
  void FillMask(const CoverageMask& mask, Color c);
  // On 24/32-bit surfaces, blends colour c over the pixels in the clip by the mask's coverage
  // a: channel = (c * a + old * (255 - a) + 127) / 255. On 8-bit surfaces FillMask.
  void BlendMask(const CoverageMask& mask, Color c);
  // Inverts every bit of every pixel of r that lies in the clip.
  void Invert(const Rect& r);

  // Nearest-pixel stretch copy of the source rectangle `from` of `source` into the rectangle
  // `to` of this context's surface; negative extents mirror (see StretchRect). Destination
  // pixel k (counted from the corner x or y, along the extent's sign) takes source pixel
  // floor((2k + 1) * |source extent| / (2 * |destination extent|)) from the source corner
  // along the source extent's sign, so the destination rectangle is filled entirely, pixels
  // dropped or repeated evenly. Pixels outside the clip, and destination pixels whose source
  // pixel lies outside `source`, are left alone. Colours: 8 to 8 bits copy indices; 8 to 24/32
  // bits look the index up in `sourceTable` (missing entries give black); 24/32 to 24/32
  // copy colours; 24/32 to 8 bits take the nearest entry of `targetTable` (index 0 when it
  // is empty). `source` may be this surface itself, overlapping or not.
  void StretchCopy(const StretchRect& to, const Surface& source, const StretchRect& from,
                   ColorTable sourceTable = {}, ColorTable targetTable = {});

 private:
  friend class SpanWriter;
  void StrokeSegment(Point a, Point b);
  void ThinSegment(Point a, Point b, Color c);
  void WideSegment(Point a, Point b, int32_t width, Color c);

  Surface target_;
  Pen pen_;
  Brush brush_;
  Rect output_;
  Rect clip_;
  std::vector<uint8_t> excluded_;  // empty, or width * height flags: 1 = outside the clip
  Point position_;
  std::vector<Point> scratch_;  // flattened curve points, kept to avoid per-call allocation
};

// Copy of `source` into `target` (same size; the overlap of the two when they differ) that
// converts through colour tables by nearest colour: for 8-bit surfaces each source index is
// replaced by the index of the targetTable entry nearest (squared RGB distance, lowest index
// on ties) to its sourceTable colour; 24/32-bit sources give the nearest target entry of
// their own colour; 8-bit to 24/32-bit looks the colour up; 24/32 to 24/32 copies colours.
void ConvertCopy(const Surface& target, ColorTable targetTable, const Surface& source,
                 ColorTable sourceTable);

// The index of the table entry nearest to colour c (squared RGB distance, lowest index on
// ties); 0 for an empty table.
uint8_t NearestColorIndex(ColorTable table, Color c);

}  // namespace velmo::gfx
