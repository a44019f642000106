// The PNG row filters. The loops are plain so that the compiler vectorises the simple ones;
// the adaptive choice computes every candidate in full, which costs a few passes over a row
// against the deflate's many at the levels that use it.
#include "platform/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace velmo {

namespace {

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Sum of the bytes taken as signed magnitudes.
uint64_t Magnitude(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i] < 128 ? p[i] : 256 - p[i];
  return sum;
}

void Sub(const uint8_t* row, size_t n, int bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(row[i] - (i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0));
}

void Up(const uint8_t* row, const uint8_t* above, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

void Average(const uint8_t* row, const uint8_t* above, size_t n, int bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const int left = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
    out[i] = static_cast<uint8_t>(row[i] - ((left + above[i]) >> 1));
  }
}

void PaethRow(const uint8_t* row, const uint8_t* above, size_t n, int bpp, uint8_t* out) {
  const size_t first = static_cast<size_t>(bpp) < n ? bpp : n;
  for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
  for (size_t i = first; i < n; ++i)
    out[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - bpp], above[i], above[i - bpp]));
}

}  // namespace

void PackRgbRow(const uint8_t* bgrx, int32_t width, uint8_t* rgb) {
  for (int32_t x = 0; x < width; ++x, bgrx += 4, rgb += 3) {
    rgb[0] = bgrx[2];
    rgb[1] = bgrx[1];
    rgb[2] = bgrx[0];
  }
}

void SubRgbRow(const uint8_t* bgrx, int32_t width, uint8_t* out) {
  out[0] = static_cast<uint8_t>(PngFilter::kSub);
  uint8_t* o = out + 1;
  uint8_t r = 0, g = 0, b = 0;
  for (int32_t x = 0; x < width; ++x, bgrx += 4, o += 3) {
    o[0] = static_cast<uint8_t>(bgrx[2] - r);
    o[1] = static_cast<uint8_t>(bgrx[1] - g);
    o[2] = static_cast<uint8_t>(bgrx[0] - b);
    r = bgrx[2], g = bgrx[1], b = bgrx[0];
  }
}

void FilterRowAdaptive(const uint8_t* row, const uint8_t* above, size_t n, int bpp, uint8_t* out,
                       uint8_t* scratch) {
  // On a first row, Up is None, and Average and Paeth need no row above: None and Sub only.
  uint8_t* candidate[5] = {nullptr, scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
  Sub(row, n, bpp, candidate[1]);
  int count = 2;
  if (above != nullptr) {
    Up(row, above, n, candidate[2]);
    Average(row, above, n, bpp, candidate[3]);
    PaethRow(row, above, n, bpp, candidate[4]);
    count = 5;
  }
  int best = 0;
  uint64_t bestSum = Magnitude(row, n);
  for (int f = 1; f < count; ++f) {
    const uint64_t sum = Magnitude(candidate[f], n);
    if (sum < bestSum) best = f, bestSum = sum;
  }
  out[0] = static_cast<uint8_t>(best);
  std::memcpy(out + 1, best == 0 ? row : candidate[best], n);
}

}  // namespace velmo
