// The line pixel walk: the pixels of a segment between two integer points, end point excluded.
// Thin pens draw exactly these pixels, and the shape brush stamps its shapes on them.
//
// Pixel rule. Let dx = to.x - from.x, dy = to.y - from.y, the major axis the one with the
// larger |d| (x when |dx| == |dy|), M = |d major| and m = |d minor|. The walk has M pixels,
// i = 0 .. M - 1: the major coordinate is from.major + i * sign(d major) and the minor one is
// from.minor + sign(d minor) * floor((2 * i * m + M) / (2 * M)), the exact rounding (halves
// rounded towards `to`) of the ideal line. A segment with from == to has no pixels. All
// arithmetic is exact over the whole int32 range.
#pragma once

#include <cstdint>

#include "platform/gfx/geometry.h"

namespace velmo::gfx {

// Number of pixels of the walk from `from` to `to`: max(|dx|, |dy|), up to 2^32 - 1.
int64_t LineWalkLength(Point from, Point to);

// The walk restricted to a window: the first and one-past-last step index i whose pixel lies
// inside `window` (the pixels inside form one run of consecutive indices). first >= last when
// none does.
struct WalkRange {
  int64_t first = 0;
  int64_t last = 0;
};
WalkRange LineWalkRangeWithin(Point from, Point to, const Rect& window);

// Steps through the walk's pixels from step index `first` to `last` - 1 (both within
// 0 .. LineWalkLength) with Bresenham's increment, calling visit(x, y, i) for each.
// The position and error term of step `first` are computed exactly, so any sub-range of a
// long segment costs only its own length.
template <class Visit>
void WalkLineSteps(Point from, Point to, int64_t first, int64_t last, Visit&& visit) {
  const int64_t dx = int64_t{to.x} - from.x;
  const int64_t dy = int64_t{to.y} - from.y;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const int64_t major = xMajor ? adx : ady;  // M
  const int64_t minor = xMajor ? ady : adx;  // m
  if (major == 0 || first >= last) return;
  const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  // Invariant for step i: offset * 2M + rem == 2 i m + M and 0 <= rem < 2M; both fit easily
  // in 64 bits (2 i m < 2^65 is avoided by dividing in 128 bits once here).
  const __int128 num = static_cast<__int128>(2 * first) * minor + major;
  int64_t offset = static_cast<int64_t>(num / (2 * major));
  int64_t rem = static_cast<int64_t>(num % (2 * major));
  int64_t majorPos = (xMajor ? from.x : from.y) + majorStep * first;
  const int64_t twoM = 2 * major;
  const int64_t twoMinor = 2 * minor;
  const int64_t minorStart = xMajor ? from.y : from.x;
  for (int64_t i = first; i < last; ++i) {
    const int64_t minorPos = minorStart + minorStep * offset;
    if (xMajor) {
      visit(static_cast<int32_t>(majorPos), static_cast<int32_t>(minorPos), i);
    } else {
      visit(static_cast<int32_t>(minorPos), static_cast<int32_t>(majorPos), i);
    }
    majorPos += majorStep;
    rem += twoMinor;
    if (rem >= twoM) {  // m <= M, so one carry at most
      rem -= twoM;
      ++offset;
    }
  }
}

// The whole walk, visit(x, y) per pixel in order from `from`. Its cost is the segment's
// length, which for far-away end points can be billions of steps: callers that only need the
// pixels near a surface should use LineWalkRangeWithin and WalkLineSteps.
template <class Visit>
void WalkLine(Point from, Point to, Visit&& visit) {
  WalkLineSteps(from, to, 0, LineWalkLength(from, to),
                [&](int32_t x, int32_t y, int64_t) { visit(x, y); });
}

}  // namespace velmo::gfx
