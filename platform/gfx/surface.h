// Raster surfaces: 8-bit palette indices, 24-bit (B, G, R bytes) or 32-bit (B, G, R, X bytes)
// pixels, with a row stride in bytes, top-down or bottom-up in memory. A Surface is a view;
// Bitmap owns its pixel memory. Drawing coordinates always count rows from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmo::gfx {

struct Surface {
  uint8_t* pixels = nullptr;  // first byte of memory row 0
  int32_t width = 0;          // pixels
  int32_t height = 0;         // pixels
  int32_t stride = 0;         // bytes from one memory row to the next
  int32_t bitsPerPixel = 8;   // 8, 24 or 32
  bool topDown = true;        // memory row 0 is the top drawing row

  int32_t BytesPerPixel() const { return bitsPerPixel / 8; }
  // Memory row of drawing row y (0 = top).
  int32_t MemoryRow(int32_t y) const { return topDown ? y : height - 1 - y; }
  // First byte of drawing row y.
  uint8_t* Row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(MemoryRow(y)) * stride; }
  bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// Row stride of a DIB row: rounded up to a multiple of 4 bytes.
constexpr int32_t DibStride(int32_t width, int32_t bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

// A surface with its own zero-filled memory. A default-made Bitmap owns nothing.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int32_t width, int32_t height, int32_t bitsPerPixel, bool topDown = true)
      : memory_(static_cast<size_t>(DibStride(width, bitsPerPixel)) * height) {
    view_.width = width;
    view_.height = height;
    view_.bitsPerPixel = bitsPerPixel;
    view_.stride = DibStride(width, bitsPerPixel);
    view_.topDown = topDown;
    view_.pixels = memory_.empty() ? nullptr : memory_.data();
  }
  Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
  Bitmap& operator=(Bitmap&& other) noexcept {
    memory_ = std::move(other.memory_);
    view_ = other.view_;
    view_.pixels = memory_.empty() ? nullptr : memory_.data();
    other.view_ = Surface{};
    return *this;
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  const Surface& surface() const { return view_; }
  Surface& surface() { return view_; }
  uint8_t* data() { return view_.pixels; }
  size_t size() const { return memory_.size(); }

 private:
  std::vector<uint8_t> memory_;
  Surface view_;
};

}  // namespace velmo::gfx
