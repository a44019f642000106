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
#include <climits>
#include <cstring>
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
  e.yStart = yStart;
  e.yEnd = yEnd;
  e.twoDy = twoDy;
  constexpr int64_t kSmall = int64_t{1} << 28;  // below this N fits in 64 bits with room
  if (p.x > -kSmall && p.x < kSmall && q.x > -kSmall && q.x < kSmall && p.y > -kSmall &&
      q.y < kSmall) {
    const int64_t n = 2 * p.x * dy + (2 * (int64_t{yStart} - p.y) + 1) * dx - dy;
    // x = ceil(n / 2dy); rem = x * 2dy - n.
    int64_t x = n / twoDy;
    if (n % twoDy != 0 && n > 0) ++x;
    e.x = x;
    e.rem = x * twoDy - n;
    int64_t stepX = (2 * dx) / twoDy;
    if ((2 * dx) % twoDy != 0 && dx < 0) --stepX;
    e.stepX = stepX;
    e.stepRem = 2 * dx - stepX * twoDy;
    return true;
  }
  const Wide n = Wide{2} * p.x * dy + (Wide{2} * (int64_t{yStart} - p.y) + 1) * dx - dy;
  const Wide x = -FloorDiv(-n, twoDy);
  e.x = static_cast<int64_t>(x);
  e.rem = static_cast<int64_t>(x * twoDy - n);
  const Wide stepX = FloorDiv(Wide{2} * dx, twoDy);
  e.stepX = static_cast<int64_t>(stepX);
  e.stepRem = static_cast<int64_t>(Wide{2} * dx - stepX * twoDy);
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

// Rows [y, yEnd) crossed by exactly two edges: the span lies between them (in either order,
// since edges of a self-crossing polygon may swap). This is where triangles and quads spend
// their time, so the edge state lives in locals and 8-bit rows are plain memsets.
template <class FillRow>
void ScanTwoEdges(Edge& a, Edge& b, int32_t y, int32_t yEnd, const Rect& clip, FillRow fill) {
  int64_t ax = a.x, arem = a.rem;
  int64_t bx = b.x, brem = b.rem;
  const int64_t aStep = a.stepX, aStepRem = a.stepRem, aTwoDy = a.twoDy;
  const int64_t bStep = b.stepX, bStepRem = b.stepRem, bTwoDy = b.twoDy;
  for (; y < yEnd; ++y) {
    const int64_t lo = ax < bx ? ax : bx;
    const int64_t hi = ax < bx ? bx : ax;
    const int32_t x0 = ClampColumn(lo, clip.left, clip.right);
    const int32_t x1 = ClampColumn(hi, clip.left, clip.right);
    if (x0 < x1) fill(y, x0, x1);
    // Branch-free carries (the carry pattern of an arbitrary slope defeats prediction):
    // c = -1 when the remainder went negative, else 0.
    arem -= aStepRem;
    const int64_t ca = arem >> 63;
    arem += aTwoDy & ca;
    ax += aStep - ca;
    brem -= bStepRem;
    const int64_t cb = brem >> 63;
    brem += bTwoDy & cb;
    bx += bStep - cb;
  }
  a.x = ax;
  a.rem = arem;
  b.x = bx;
  b.rem = brem;
}

// The scan loop, long on purpose: it is the inner loop of every filled shape. Invariants:
// edges[0 .. count) are sorted by yStart; at the top of each band of rows,
// active[0 .. activeCount) hold exactly the edges crossing row y, each with x = X(y); the
// active set is constant until bandEnd (the next row where an edge starts or ends); the
// number of active edges is even on every row (a closed polygon crosses each row centre an
// even number of times, and the clip only cuts rows).
template <class FillRow>
void ScanEdges(Edge* edges, int32_t count, Edge** active, const Rect& clip, FillRow fill) {
  std::sort(edges, edges + count, [](const Edge& a, const Edge& b) { return a.yStart < b.yStart; });
  int32_t next = 0;
  int32_t activeCount = 0;
  int32_t y = edges[0].yStart;
  for (;;) {
    // Drop finished edges, admit starting ones.
    int32_t kept = 0;
    for (int32_t i = 0; i < activeCount; ++i)
      if (active[i]->yEnd > y) active[kept++] = active[i];
    activeCount = kept;
    while (next < count && edges[next].yStart == y) active[activeCount++] = &edges[next++];
    if (activeCount == 0) {
      if (next >= count) return;
      y = edges[next].yStart;
      continue;
    }
    int32_t bandEnd = next < count ? edges[next].yStart : INT32_MAX;
    for (int32_t i = 0; i < activeCount; ++i) bandEnd = std::min(bandEnd, active[i]->yEnd);
    if (activeCount == 2) {
      ScanTwoEdges(*active[0], *active[1], y, bandEnd, clip, fill);
      y = bandEnd;
      continue;
    }
    for (; y < bandEnd; ++y) {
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
        if (x0 < x1) fill(y, x0, x1);
      }
      for (int32_t i = 0; i < activeCount; ++i) StepEdge(*active[i]);
    }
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
  if (out.Plain8()) {
    uint8_t* const row0 = out.Row0();
    const ptrdiff_t step = out.RowStep();
    const uint8_t index = out.Index();
    ScanEdges(edges, count, active, clip, [=](int32_t y, int32_t x0, int32_t x1) {
      std::memset(row0 + step * y + x0, index, static_cast<size_t>(x1 - x0));
    });
  } else {
    ScanEdges(edges, count, active, clip,
              [&](int32_t y, int32_t x0, int32_t x1) { out.Fill(y, x0, x1); });
  }
}

}  // namespace velmo::gfx
