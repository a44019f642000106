// Even-odd scan conversion of polygons with integer vertices, sampled at pixel centres.
//
// An edge from top (x0, y0) to bottom (x1, y1), y0 < y1, crosses the centre line of every row
// y with y0 <= y < y1 at xc = x0 + (y + 0.5 - y0) * dx / dy. The row's pixel x is on the far
// side of the crossing when xc <= x + 0.5, that is x >= X(y) = ceil((N(y)) / 2dy) with
// N(y) = 2 x0 dy + (2 (y - y0) + 1) dx - dy. N grows by 2 dx per row, so X is stepped with an
// exact quotient/remainder pair (a Bresenham-style DDA); the starting value at the first
// visible row is computed once in 128-bit arithmetic, which keeps vertices anywhere in the
// int32 range exact. Sorted crossings pair up into spans [X_2k, X_2k+1).
#include <algorithm>
#include <vector>

#include "platform/gfx/span_writer.h"

namespace velmo::gfx {
namespace {

using Wide = __int128;

struct Edge {
  int32_t yStart;   // first visible row crossed
  int32_t yEnd;     // one past the last visible row crossed
  int64_t x;        // X(y) of the current row: ceil(N / 2dy)
  int64_t rem;      // x * 2dy - N, in 0 .. 2dy - 1
  int64_t stepX;    // floor(2dx / 2dy)
  int64_t stepRem;  // 2dx - stepX * 2dy, in 0 .. 2dy - 1
  int64_t twoDy;
};

Wide FloorDiv(Wide n, Wide d) {  // d > 0
  Wide q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

// Builds the edge for rows clipped to [clipTop, clipBottom); false when it crosses none.
bool MakeEdge(Point p, Point q, int32_t clipTop, int32_t clipBottom, Edge& e) {
  if (p.y == q.y) return false;
  if (p.y > q.y) std::swap(p, q);
  const int32_t yStart = std::max(p.y, clipTop);
  const int32_t yEnd = std::min(q.y, clipBottom);
  if (yStart >= yEnd) return false;
  const int64_t dx = int64_t{q.x} - p.x;
  const int64_t dy = int64_t{q.y} - p.y;
  const int64_t twoDy = 2 * dy;
  const Wide n = Wide{2} * p.x * dy + (Wide{2} * (int64_t{yStart} - p.y) + 1) * dx - dy;
  // x = ceil(n / 2dy) = -floor(-n / 2dy); rem = x * 2dy - n.
  const Wide x = -FloorDiv(-n, twoDy);
  e.yStart = yStart;
  e.yEnd = yEnd;
  e.x = static_cast<int64_t>(x);
  e.rem = static_cast<int64_t>(x * twoDy - n);
  const Wide stepX = FloorDiv(Wide{2} * dx, twoDy);
  e.stepX = static_cast<int64_t>(stepX);
  e.stepRem = static_cast<int64_t>(Wide{2} * dx - stepX * twoDy);
  e.twoDy = twoDy;
  return true;
}

// N += 2dx: x * 2dy - rem grows by stepX * 2dy + stepRem.
inline void StepEdge(Edge& e) {
  e.x += e.stepX;
  e.rem -= e.stepRem;
  if (e.rem < 0) {
    e.rem += e.twoDy;
    e.x += 1;
  }
}

inline int32_t ClampColumn(int64_t x, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(x < lo ? lo : (x > hi ? hi : x));
}

// The scan loop. Long on purpose: it is the inner loop of every filled shape. Invariants:
// edges[0 .. count) are sorted by yStart; active[0 .. activeCount) hold the edges crossing
// row y, each with x = X(y); the number of active edges is even on every row (a closed
// polygon crosses each row centre an even number of times, and the clip only cuts rows).
void ScanEdges(Edge* edges, int32_t count, Edge** active, const Rect& clip, const SpanWriter& out) {
  std::sort(edges, edges + count, [](const Edge& a, const Edge& b) { return a.yStart < b.yStart; });
  int32_t yEnd = edges[0].yEnd;
  for (int32_t i = 1; i < count; ++i) yEnd = std::max(yEnd, edges[i].yEnd);
  int32_t next = 0;
  int32_t activeCount = 0;
  for (int32_t y = edges[0].yStart; y < yEnd; ++y) {
    // Drop finished edges, admit starting ones.
    int32_t kept = 0;
    for (int32_t i = 0; i < activeCount; ++i)
      if (active[i]->yEnd > y) active[kept++] = active[i];
    activeCount = kept;
    while (next < count && edges[next].yStart == y) active[activeCount++] = &edges[next++];
    if (activeCount == 0) {
      if (next >= count) break;
      y = edges[next].yStart - 1;
      continue;
    }
    // Insertion sort by x: the order changes little from row to row.
    for (int32_t i = 1; i < activeCount; ++i) {
      Edge* e = active[i];
      int32_t j = i - 1;
      while (j >= 0 && active[j]->x > e->x) {
        active[j + 1] = active[j];
        --j;
      }
      active[j + 1] = e;
    }
    for (int32_t i = 0; i + 1 < activeCount; i += 2) {
      const int32_t x0 = ClampColumn(active[i]->x, clip.left, clip.right);
      const int32_t x1 = ClampColumn(active[i + 1]->x, clip.left, clip.right);
      if (x0 < x1) out.Fill(y, x0, x1);
    }
    for (int32_t i = 0; i < activeCount; ++i) StepEdge(*active[i]);
  }
}

}  // namespace

void FillPolygonSpans(std::span<const Point> points, const Rect& clip, const SpanWriter& out) {
  const size_t n = points.size();
  if (n < 3 || clip.Empty()) return;
  constexpr size_t kSmall = 16;  // quads, triangles and small stars need no allocation
  Edge smallEdges[kSmall];
  Edge* smallActive[kSmall];
  std::vector<Edge> bigEdges;
  std::vector<Edge*> bigActive;
  Edge* edges = smallEdges;
  Edge** active = smallActive;
  if (n > kSmall) {
    bigEdges.resize(n);
    bigActive.resize(n);
    edges = bigEdges.data();
    active = bigActive.data();
  }
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point p = points[i];
    const Point q = points[i + 1 == n ? 0 : i + 1];
    if (MakeEdge(p, q, clip.top, clip.bottom, edges[count])) ++count;
  }
  if (count == 0) return;
  ScanEdges(edges, count, active, clip, out);
}

}  // namespace velmo::gfx
