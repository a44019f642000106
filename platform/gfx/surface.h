// Raster surfaces: 8-bit palette indices, 24-bit (B, G, R bytes) or 32-bit (B, G, R, X bytes)
// pixels, with a row stride in bytes, top-down or bottom-up in memory. A Surface is a view;
// Bitmap owns its pixel memory. Drawing coordinates always count rows from the top.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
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

// Zero-filled memory for pixels. Blocks of 64 KiB and more are mapped from the system, whose
// fresh pages are zero already: nothing is written until the pixels are, and memory never
// drawn into (the cross-fade buffers of a run without fades) never costs a page.
class ZeroedMemory {
 public:
  ZeroedMemory() = default;
  explicit ZeroedMemory(size_t size) : size_(size) {
    if (size == 0) return;
    if (size >= kMapFrom) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    } else {
      data_ = static_cast<uint8_t*>(std::calloc(size, 1));
    }
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ZeroedMemory(ZeroedMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZeroedMemory& operator=(ZeroedMemory&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;
  ~ZeroedMemory() { Release(); }

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr size_t kMapFrom = size_t{1} << 16;
  void Release() {
    if (data_ == nullptr) return;
    if (size_ >= kMapFrom)
      munmap(data_, size_);
    else
      std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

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
  ZeroedMemory memory_;
  Surface view_;
};

}  // namespace velmo::gfx
