// The integer rotation. The rotation keeps the products in double
// precision and truncates toward zero, so a quarter turn of (10, 0) lands on (0, -9): the
// single-precision quarter turn is a hair past pi/2 and its sine lies just below 1.
#include "lineart/replication.h"

#include <cmath>

#include "platform/numeric.h"

namespace velmo {

void RotatePoint(Point& p, float angle) {
  const double s = std::sin(static_cast<double>(angle));
  const double co = std::cos(static_cast<double>(angle));
  const double x = p.x;
  const double y = p.y;
  p.x = TruncToInt(s * y + co * x);
  p.y = TruncToInt(co * y - s * x);
}

Point RotateAbout(Point p, Point centre, float angle) {
  Point d{p.x - centre.x, p.y - centre.y};
  RotatePoint(d, angle);
  return {centre.x + d.x, centre.y + d.y};
}

int32_t StrideScale(int32_t v, int32_t surfaceStride) {
  return SaturateToInt(static_cast<int64_t>(v) * (surfaceStride / 3) / 100);
}

float SymmetryStep(int32_t sweepDegrees, int32_t copies) {
  // 1/360 and 2pi as the single-precision constants the copies have always been spread with.
  const long double oneDegree = 0.0027777778f;
  const long double twoPi = 6.283f;
  return static_cast<float>(static_cast<long double>(sweepDegrees) * oneDegree * twoPi /
                            static_cast<long double>(copies));
}

float SymmetryAngle(int32_t k, float step) {
  return static_cast<float>(static_cast<long double>(k) * static_cast<long double>(step));
}

}  // namespace velmo
