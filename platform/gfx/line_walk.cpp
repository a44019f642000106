// The line pixel walk's length and its exact restriction to a window. The window cut solves
// the walk's two monotone coordinate formulas for the step index, in 128-bit arithmetic, so
// segments with end points anywhere in the int32 range cost only their visible part.
#include "platform/gfx/line_walk.h"

#include <algorithm>

namespace velmo::gfx {
namespace {

using Wide = __int128;

// ceil(n / d) for d > 0.
Wide CeilDiv(Wide n, Wide d) {
  Wide q = n / d;
  if (n % d != 0 && n > 0) ++q;
  return q;
}

int64_t Abs64(int64_t v) {
  return v < 0 ? -v : v;
}

}  // namespace

int64_t LineWalkLength(Point from, Point to) {
  return std::max(Abs64(int64_t{to.x} - from.x), Abs64(int64_t{to.y} - from.y));
}

WalkRange LineWalkRangeWithin(Point from, Point to, const Rect& window) {
  const int64_t length = LineWalkLength(from, to);
  if (window.Empty() || length == 0) return {};
  const int64_t dx = int64_t{to.x} - from.x;
  const int64_t dy = int64_t{to.y} - from.y;
  const bool xMajor = Abs64(dx) >= Abs64(dy);
  const int64_t major = xMajor ? Abs64(dx) : Abs64(dy);
  const int64_t minor = xMajor ? Abs64(dy) : Abs64(dx);
  const bool majorUp = (xMajor ? dx : dy) > 0;
  const bool minorUp = (xMajor ? dy : dx) >= 0;
  const int64_t a0 = xMajor ? from.x : from.y;
  const int64_t b0 = xMajor ? from.y : from.x;
  const int64_t aLo = xMajor ? window.left : window.top;
  const int64_t aHi = (xMajor ? window.right : window.bottom) - int64_t{1};
  const int64_t bLo = xMajor ? window.top : window.left;
  const int64_t bHi = (xMajor ? window.bottom : window.right) - int64_t{1};

  // Major coordinate a0 +- i within [aLo, aHi].
  Wide first = 0;
  Wide last = length;
  if (majorUp) {
    first = std::max<Wide>(first, aLo - a0);
    last = std::min<Wide>(last, aHi - a0 + 1);
  } else {
    first = std::max<Wide>(first, a0 - aHi);
    last = std::min<Wide>(last, a0 - aLo + 1);
  }
  // Minor offset off(i) = floor((2 i m + M) / 2M), non-decreasing, within [kLo, kHi].
  const int64_t kLo = minorUp ? bLo - b0 : b0 - bHi;
  const int64_t kHi = minorUp ? bHi - b0 : b0 - bLo;
  if (minor == 0) {
    if (kLo > 0 || kHi < 0) return {};
  } else {
    const Wide twoM = Wide{2} * major;
    const Wide twoMinor = Wide{2} * minor;
    // off(i) >= kLo  <=>  2 i m >= 2 M kLo - M
    first = std::max(first, CeilDiv(twoM * kLo - major, twoMinor));
    // off(i) <= kHi  <=>  2 i m < 2 M (kHi + 1) - M
    last = std::min(last, CeilDiv(twoM * (Wide{kHi} + 1) - major, twoMinor));
  }
  if (first >= last) return {};
  return WalkRange{static_cast<int64_t>(first), static_cast<int64_t>(last)};
}

}  // namespace velmo::gfx
