// Palettes, grey pictures, alpha masks and warp grids of the presets. Pictures are sums of
// sines and a hashed value noise (no random generator, no clock), so every run and every
// machine writes the same bytes.
#include "preset_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace presets {

namespace {

// Computes the media and writes them as binary files. Each writer builds the whole file in a byte
// vector through PutU16 and PutU32, then hands it to WriteBytes. Pictures take two steps: MakeGrey
// samples Level once per pixel, with Turbulence adding the irregular parts, and WriteGreyBmp
// stores the result. Warp grids come from Displace, which moves the points of a regular grid.
// Nothing is kept between calls, so files can be written in any order.
constexpr double kPi = 3.14159265358979323846;

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Low byte first, whatever the machine's own byte order: 0x1234 is stored as 34 12. Bits above the
// low 16 are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xffff);
  PutU16(out, v >> 16);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

int Lerp(int a, int b, double t) {
  return static_cast<int>(std::lround(a + (b - a) * t));
}

// Value noise on an integer lattice, smoothly interpolated; 0..1.
double Hash(int x, int y, int seed) {
  // The arithmetic is unsigned on purpose: it wraps modulo 2^32, where signed overflow would be
  // undefined and could differ between builds.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffff) / 65535.0;
}
// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells meet without a
// crease; 0.25 gives 0.15625.
double Smooth(double t) {
  return t * t * (3 - 2 * t);
}
// Blends the hashes of the four surrounding lattice points, first along x, then along y. floor,
// not a plain cast, keeps the fractions in 0..1 for negative coordinates too.
double Noise(double x, double y, int seed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = Smooth(x - ix), fy = Smooth(y - iy);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
// Four octaves of noise; 0..1.
double Turbulence(double x, double y, int seed) {
  // The octaves weigh 1, 1/2, 1/4 and 1/8; dividing by their sum, 1.875, brings the result back
  // into 0..1.
  double sum = 0, scale = 1, weight = 0;
  for (int o = 0; o < 4; ++o) {
    sum += Noise(x * scale, y * scale, seed + o) / scale;
    weight += 1 / scale;
    scale *= 2;
  }
  return sum / weight;
}

uint8_t ToLevel(double v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

// Each kind: the level at (u, v) in 0..1 x 0..1 of the picture.
double Level(const std::string& kind, double u, double v) {
  const double dx = u - 0.5, dy = v - 0.5, r = std::sqrt(dx * dx + dy * dy);
  if (kind == "marble")
    return 0.5 + 0.5 * std::sin((u * 6 + Turbulence(u * 5, v * 5, 7) * 5) * kPi);
  if (kind == "rings") return 0.5 + 0.5 * std::cos(r * 46 + 3 * Turbulence(u * 3, v * 3, 11));
  if (kind == "plasma")
    return 0.5 + 0.125 * (std::sin(u * 11) + std::sin(v * 9 + 1) + std::sin((u + v) * 13) +
                          std::sin(r * 25));
  // An 8 x 6 checkerboard of tiles with alternating sign. Both sines are zero on the tile borders,
  // so the change of sign makes no visible step.
  if (kind == "weave") {
    const double a = std::sin(u * 16 * kPi), b = std::sin(v * 12 * kPi);
    return 0.5 + 0.5 * (std::fmod(std::floor(u * 8) + std::floor(v * 6), 2) ? a * b : -a * b);
  }
  if (kind == "vignette") return 1.0 - Smooth(std::clamp((r - 0.18) / 0.32, 0.0, 1.0));
  if (kind == "stripes") return 0.5 + 0.5 * std::sin((u + v * 0.5) * 10 * kPi);
  if (kind == "diamond")
    return 1.0 - Smooth(std::clamp((std::fabs(dx) + std::fabs(dy) - 0.2) / 0.3, 0.0, 1.0));
  // Outside the range of the real kinds, so MakeGrey can tell an unknown kind by a negative level.
  return -1;
}

// Where the regular point (x, y) moves, in fractions of the surface.
bool Displace(const std::string& kind, double x, double y, double* ox, double* oy) {
  const double dx = x - 0.5, dy = y - 0.5, r = std::sqrt(dx * dx + dy * dy);
  if (kind == "twist") {
    // The turn is zero at the centre, peaks at 0.045 radians at r = 0.25 and returns to zero at r
    // = 0.5; beyond that, towards the corners, it runs the other way.
    const double turn = 0.045 * std::sin(r * kPi * 2);
    *ox = 0.5 + dx * std::cos(turn) - dy * std::sin(turn);
    *oy = 0.5 + dx * std::sin(turn) + dy * std::cos(turn);
  } else if (kind == "pinch") {
    const double k = 1.0 - 0.04 * std::cos(r * kPi);
    *ox = 0.5 + dx * k;
    *oy = 0.5 + dy * k;
  } else if (kind == "waves") {
    *ox = x + 0.008 * std::sin(y * 6 * kPi);
    *oy = y + 0.008 * std::sin(x * 6 * kPi);
  } else if (kind == "drift") {
    *ox = x + 0.006 * std::sin(y * 2 * kPi);
    *oy = y - 0.010 * (0.6 + 0.4 * std::cos(x * 2 * kPi));
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Needs at least one stop, as stops[0] is read without a check.
bool WritePalette(const std::string& path, const std::vector<Stop>& stops) {
  std::vector<uint8_t> out;
  PutU32(out, 0x42004200u);
  PutU32(out, 944);
  for (int i = 0; i < 236; ++i) {
    const double at = i / 235.0;
    // Finds the pair of stops around this entry; the k + 2 bound keeps a right-hand neighbour. In
    // COOL-ICE.PAL entry 94 lies at 0.4, between the stops at 0.2 and 0.45, so t is 0.8 and red is
    // 40 + 100 * 0.8 = 120.
    size_t k = 0;
    while (k + 2 < stops.size() && stops[k + 1].at < at) ++k;
    const Stop& a = stops[k];
    const Stop& b = stops[std::min(k + 1, stops.size() - 1)];
    const double t = b.at > a.at ? std::clamp((at - a.at) / (b.at - a.at), 0.0, 1.0) : 0.0;
    out.push_back(static_cast<uint8_t>(std::clamp(Lerp(a.r, b.r, t), 0, 255)));
    out.push_back(static_cast<uint8_t>(std::clamp(Lerp(a.g, b.g, t), 0, 255)));
    out.push_back(static_cast<uint8_t>(std::clamp(Lerp(a.b, b.b, t), 0, 255)));
    out.push_back(1);
  }
  return WriteBytes(path, out);
}

Grey MakeGrey(const std::string& kind, int w, int h) {
  Grey g;
  if (Level(kind, 0.5, 0.5) < 0) return g;
  g.w = w;
  g.h = h;
  g.level.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.At(x, y) = ToLevel(Level(kind, (x + 0.5) / w, (y + 0.5) / h));
  return g;
}

bool WriteGreyBmp(const std::string& path, const Grey& picture) {
  if (picture.w <= 0 || picture.h <= 0) return false;
  // BMP rows are padded to a multiple of four bytes: a width of 5 takes 8, while 320 stays 320.
  const uint32_t stride = (static_cast<uint32_t>(picture.w) + 3) & ~3u;
  const uint32_t offset = 14 + 40 + 1024;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offset + stride * picture.h);
  PutU32(out, 0);
  PutU32(out, offset);
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(picture.w));
  PutU32(out, static_cast<uint32_t>(picture.h));
  PutU16(out, 1);
  PutU16(out, 8);
  PutU32(out, 0);  // no compression
  PutU32(out, stride * picture.h);
  PutU32(out, 2835);  // 72 dpi
  PutU32(out, 2835);
  PutU32(out, 256);
  PutU32(out, 0);
  for (int i = 0; i < 256; ++i) PutU32(out, static_cast<uint32_t>(i * 0x010101));
  // A positive height in the header means the bottom row comes first, so the rows are written in
  // reverse.
  for (int y = picture.h - 1; y >= 0; --y) {
    const uint8_t* row = &picture.level[static_cast<size_t>(y) * picture.w];
    out.insert(out.end(), row, row + picture.w);
    out.resize(out.size() + (stride - picture.w), 0);
  }
  return WriteBytes(path, out);
}

bool WriteWarp(const std::string& path, const std::string& kind, int cells) {
  double probe;
  // Tests the kind before any output, so an unknown one leaves no file behind.
  if (!Displace(kind, 0.5, 0.5, &probe, &probe)) return false;
  std::vector<uint8_t> out;
  PutU16(out, static_cast<uint32_t>(cells + 1));
  PutU16(out, static_cast<uint32_t>(cells + 1));
  for (int i = 0; i <= cells; ++i)
    for (int j = 0; j <= cells; ++j) {
      double x = static_cast<double>(i) / cells, y = static_cast<double>(j) / cells;
      // Border points are skipped to stay on the edges. x and y are also passed by value, so
      // storing the new x does not disturb the calculation of y.
      if (i > 0 && i < cells && j > 0 && j < cells) Displace(kind, x, y, &x, &y);
      // Fractions are scaled to 0..65000, which fits in 16 bits; 0.5 becomes 32500.
      PutU16(out, static_cast<uint32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 65000)));
      PutU16(out, static_cast<uint32_t>(std::lround(std::clamp(y, 0.0, 1.0) * 65000)));
    }
  return WriteBytes(path, out);
}

}  // namespace presets
