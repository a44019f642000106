// Random drawing sequences on guarded surfaces: whatever the operations and coordinates
// (anywhere in the int32 range), no byte outside the surface and no pixel outside the clip
// may change.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/draw_context.h"
#include "platform/gfx/font.h"

namespace {

using namespace velmo::gfx;

// Turns the fuzzer's bytes into two small surfaces and up to 32 operations, and aborts at the
// first byte changed where none may change. Input supplies the sizes, choices and coordinates, and
// RunOperation spends them on one draw context bound to the target surface; the other surface
// takes part in copies. Around each operation the harness takes a snapshot of the target, compares
// the pixels outside the clip with it and checks the guard bytes and row padding of both surfaces.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  // Past the end this gives 0 without advancing, so an operation begun on the last byte still
  // completes.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int32() {
    uint32_t v = 0;
    // The first byte is the highest: 00 00 01 02 gives 258, FF FF FF FE gives -2.
    for (int k = 0; k < 4; ++k) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // Mostly small coordinates around the surface, sometimes anything.
  int32_t Coord() {
    const uint8_t kind = Byte();
    // Gives -64..191, on and around surfaces at most 40 pixels wide and high.
    if (kind < 160) return static_cast<int32_t>(Byte()) - 64;
    // Gives -524288..520192 in steps of 4096, far outside the surface but well within int32.
    if (kind < 220) return static_cast<int32_t>(Byte() << 12) - (1 << 19);
    return Int32();
  }
  // Braces evaluate from left to right, so the first coordinate takes the earlier bytes.
  Point MakePoint() { return {Coord(), Coord()}; }
  // The four values are independent, so rectangles may be empty or inverted.
  Rect MakeRect() { return {Coord(), Coord(), Coord(), Coord()}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr size_t kGuard = 64;
// Differs from the zeroed surface, so a stray zero written into the guards shows up too.
constexpr uint8_t kGuardByte = 0xA5;

// Surface memory with guard bytes before and after it.
struct Guarded {
  std::vector<uint8_t> memory;
  Surface surface;
  Guarded(int32_t w, int32_t h, int32_t bpp, bool topDown, int32_t pad) {
    // The stride is not rounded: 5 pixels of 24 bits with pad 3 give 18 bytes.
    const int32_t stride = w * (bpp / 8) + pad;
    memory.assign(kGuard * 2 + static_cast<size_t>(stride) * h, kGuardByte);
    // Clears the row padding as well, which CheckGuards expects to stay zero.
    std::memset(memory.data() + kGuard, 0, static_cast<size_t>(stride) * h);
    // The surface points into memory, so memory must not be resized, and a copied Guarded would
    // still draw into the original.
    surface = Surface{memory.data() + kGuard, w, h, stride, bpp, topDown};
  }
  void CheckGuards() const {
    // Walks inwards from both ends: i = 0 tests the outermost bytes, i = 63 those next to the
    // surface.
    for (size_t i = 0; i < kGuard; ++i)
      if (memory[i] != kGuardByte || memory[memory.size() - 1 - i] != kGuardByte) std::abort();
    // Row padding belongs to nobody either.
    const size_t used = static_cast<size_t>(surface.width) * surface.BytesPerPixel();
    for (int32_t y = 0; y < surface.height; ++y)
      for (size_t k = used; k < static_cast<size_t>(surface.stride); ++k)
        if (surface.Row(y)[k] != 0) std::abort();
  }
};

// Pixels outside the clip must equal their copy from before the operation.
void CheckClip(const DrawContext& dc, const Surface& s, const std::vector<uint8_t>& before) {
  const int32_t bytes = s.BytesPerPixel();
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      if (dc.PixelVisible(x, y)) continue;
      const uint8_t* now = s.Row(y) + static_cast<size_t>(x) * bytes;
      // The snapshot has no row padding: on a surface 10 pixels wide with 3 bytes each, pixel (2,
      // 1) starts at (1 * 10 + 2) * 3 = 36.
      const uint8_t* old = &before[(static_cast<size_t>(y) * s.width + x) * bytes];
      if (std::memcmp(now, old, bytes) != 0) std::abort();
    }
}

std::vector<uint8_t> Snapshot(const Surface& s) {
  const int32_t bytes = s.BytesPerPixel();
  // Rows are stored in the order of Row(y), which CheckClip also uses, so the two agree for either
  // row direction.
  std::vector<uint8_t> out(static_cast<size_t>(s.width) * s.height * bytes);
  for (int32_t y = 0; y < s.height; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * s.width * bytes], s.Row(y),
                static_cast<size_t>(s.width) * bytes);
  return out;
}

int32_t Bpp(uint8_t b) {
  return b % 3 == 0 ? 8 : (b % 3 == 1 ? 24 : 32);
}

// One font library for the whole run: opening fontconfig per input would dominate.
FontLibrary& Fonts() {
  static FontLibrary fonts;
  return fonts;
}

// Text of arbitrary bytes (not necessarily UTF-8) at a small size, filled, blended or cut
// out of the clip.
void DrawRandomText(Input& in, DrawContext& dc) {
  static Font font = Fonts().Open("Arial", 12);
  if (!font.Valid()) return;
  // The font outlives the input, so its height, 1..40, is set anew for each text.
  font.SetPixelHeight(1 + in.Byte() % 40);
  std::string text(in.Byte() % 24, ' ');
  for (char& ch : text) ch = static_cast<char>(in.Byte());
  const Rect box = in.MakeRect();
  // Built for all three choices, even the one that draws through DrawTextCentred.
  const CoverageMask mask = TextMaskCentred(font, text, box);
  switch (in.Byte() % 3) {
    case 0:
      dc.FillMask(mask, in.Int32());
      break;
    case 1:
      DrawTextCentred(dc, font, text, box, in.Int32());
      break;
    default:
      // Draws nothing, but narrows the clip for the operations that follow.
      dc.ExcludeClipMask(mask);
      break;
  }
}

void RunOperation(Input& in, DrawContext& dc, Guarded& target, Guarded& other) {
  // The point count, 1..12, is read before the operation is chosen, even for operations without
  // points. Moving this line would change the meaning of saved inputs.
  std::vector<Point> pts(1 + in.Byte() % 12);
  // Gives 0..16, with 16 falling to the default; a new case needs a larger modulus.
  const uint8_t op = in.Byte() % 17;
  switch (op) {
    case 0:
      dc.SelectPen(in.Byte() < 40 ? Pen::Null() : Pen::Solid(in.Byte() % 24, in.Byte()));
      break;
    case 1:
      dc.SelectBrush(in.Byte() < 40 ? Brush::Null() : Brush::Solid(in.Int32()));
      break;
    case 2:
      dc.IntersectClipRect(in.MakeRect());
      break;
    case 3:
      dc.ExcludeClipRect(in.MakeRect());
      break;
    case 4:
      dc.SetOutputRect(in.MakeRect());
      dc.ResetClip();
      break;
    case 5:
      dc.RemoveClip();
      break;
    case 6:
      dc.MoveTo(in.MakePoint());
      dc.LineTo(in.MakePoint());
      break;
    case 7:
      for (Point& p : pts) p = in.MakePoint();
      dc.Polygon(pts);
      break;
    case 8:
      for (Point& p : pts) p = in.MakePoint();
      dc.Polyline(pts);
      break;
    case 9:
      for (Point& p : pts) p = in.MakePoint();
      dc.PolyBezier(pts);
      break;
    case 10:
      dc.FillRect(in.MakeRect(), in.Int32());
      break;
    case 11:
      dc.Invert(in.MakeRect());
      break;
    case 12: {
      const StretchRect to{in.Coord(), in.Coord(), in.Coord(), in.Coord()};
      const StretchRect from{in.Coord(), in.Coord(), in.Coord(), in.Coord()};
      const uint32_t table[4] = {0, 0xFFFFFF, 0xFF0000, 0x00FF00};
      // An odd byte makes the target its own source, so overlapping copies are tried too.
      dc.StretchCopy(to, in.Byte() & 1 ? target.surface : other.surface, from, table, table);
      break;
    }
    case 13: {
      CoverageMask mask;
      mask.left = in.Coord();
      mask.top = in.Coord();
      mask.width = in.Byte() % 40;
      mask.height = in.Byte() % 40;
      // Coverage takes one byte per mask pixel, and either side may be 0, which leaves an empty
      // mask.
      mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
      for (uint8_t& c : mask.coverage) c = in.Byte();
      if (in.Byte() & 1)
        dc.BlendMask(mask, in.Int32());
      else
        dc.ExcludeClipMask(mask);
      break;
    }
    case 14: {
      const uint32_t table[3] = {0x000000, 0x808080, 0xFFFFFF};
      // Runs without the draw context, yet the clip and guard checks still follow it.
      ConvertCopy(other.surface, table, target.surface, table);
      break;
    }
    case 15:
      DrawRandomText(in, dc);
      break;
    default:
      dc.SetPixel(in.Coord(), in.Coord(), in.Int32());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Guarded target(1 + in.Byte() % 40, 1 + in.Byte() % 40, Bpp(in.Byte()), in.Byte() & 1,
                 in.Byte() % 5);
  Guarded other(1 + in.Byte() % 32, 1 + in.Byte() % 32, Bpp(in.Byte()), in.Byte() & 1,
                in.Byte() % 5);
  // One context serves the whole input, so pen, brush and clip carry over between operations.
  DrawContext dc(target.surface);
  for (int ops = 0; in.More() && ops < 32; ++ops) {
    const std::vector<uint8_t> before = Snapshot(target.surface);
    RunOperation(in, dc, target, other);
    // Tests against the clip as it stands after the operation. This holds because each operation
    // either draws or changes the clip; one that drew and then narrowed the clip would abort
    // wrongly.
    CheckClip(dc, target.surface, before);
    target.CheckGuards();
    other.CheckGuards();
  }
  return 0;
}
