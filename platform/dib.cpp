// The packed DIB block: validated sizes at creation, so that every accessor can trust them.
#include <cstring>
#include <new>

#include "platform/bmp.h"

namespace velmo {

namespace {

// Builds and copies a bitmap held in one memory block: a 40-byte header, then the colour table or
// channel masks, then the pixel rows. Make checks the shape, allocates the block and records the
// pixel offset, stride and colour count. FromPacked checks outside bytes and lays them out through
// Make, while Clone duplicates a finished block directly.
bool ValidBitCount(int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool SizeInRange(int64_t width, int64_t rows) {
  return width > 0 && rows > 0 && width <= kMaxImageSide && rows <= kMaxImageSide &&
         width * rows <= kMaxImagePixels;
}

}  // namespace

DibPtr Dib::Make(int32_t width, int32_t height, int32_t bitCount, int32_t colours,
                 uint32_t compression, bool clear) {
  // Widened before negating, because -INT32_MIN does not fit in 32 bits.
  int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (!SizeInRange(width, rows) || !ValidBitCount(bitCount)) return nullptr;
  if (compression != kBiRgb && compression != kBiBitfields) return nullptr;
  if (compression == kBiBitfields && bitCount != 16 && bitCount != 32) return nullptr;
  int32_t entries = 0;
  size_t tableBytes = 0;
  if (compression == kBiBitfields) {
    // Three 32-bit channel masks take the place of a colour table, so entries stays 0.
    tableBytes = 12;
  } else if (bitCount <= 8) {
    if (colours < 0 || colours > (1 << bitCount)) return nullptr;
    entries = colours;
    tableBytes = 4 * static_cast<size_t>(colours);
  }
  int64_t stride = DibRowBytes(width, bitCount);
  size_t total = 40 + tableBytes + static_cast<size_t>(stride * rows);

  DibPtr dib(new Dib);
  dib->block_.reset(new (std::nothrow) uint8_t[total]);
  if (!dib->block_) return nullptr;
  if (clear) {
    std::memset(dib->block_.get(), 0, total);
  } else {
    // Header, table and the padding at the end of every row are still cleared, so that a
    // picture written out or compared byte for byte never carries leftover memory.
    std::memset(dib->block_.get(), 0, 40 + tableBytes);
    // Bytes a row fills, rounded up: 10 pixels at 1 bit take (10 + 7) / 8 = 2, so a stride of 4
    // leaves 2 to clear.
    int64_t used = (static_cast<int64_t>(width) * bitCount + 7) / 8;
    if (used < stride) {
      uint8_t* row = dib->block_.get() + 40 + tableBytes;
      for (int64_t r = 0; r < rows; ++r, row += stride)
        std::memset(row + used, 0, static_cast<size_t>(stride - used));
    }
  }
  dib->bitsOffset_ = 40 + tableBytes;
  dib->stride_ = static_cast<int32_t>(stride);
  dib->colours_ = entries;
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = static_cast<uint16_t>(bitCount);
  h.compression = compression;
  h.sizeImage = static_cast<uint32_t>(stride * rows);
  // Zero stands for a full table: at 8 bits, 256 entries are stored as 0 but 16 as 16.
  h.clrUsed = (bitCount <= 8 && entries != (1 << bitCount)) ? static_cast<uint32_t>(entries) : 0;
  std::memcpy(dib->block_.get(), &h, sizeof h);
  return dib;
}

DibPtr Dib::FromPacked(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 40) return nullptr;
  BitmapInfoHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.size != 40 || h.planes != 1) return nullptr;
  if (h.height == INT32_MIN) return nullptr;
  int32_t colours = 0;
  if (h.bitCount <= 8 && h.compression == kBiRgb) {
    int64_t full = int64_t{1} << h.bitCount;
    // Zero or an oversized count means a full table: at 4 bits, 0 and 300 both give 16.
    colours = static_cast<int32_t>(h.clrUsed == 0 || h.clrUsed > full ? full : h.clrUsed);
  }
  DibPtr dib = Make(h.width, h.height, h.bitCount, colours, h.compression, false);
  // Must precede the copy, which reads dib->size() bytes of the input; any longer tail is ignored.
  if (!dib || dib->size() > size) return nullptr;
  std::memcpy(dib->block_.get() + 40, data + 40, dib->size() - 40);
  // Only the resolution is taken over; the other header fields keep the values Make worked out.
  BitmapInfoHeader& own = dib->header();
  own.xPelsPerMeter = h.xPelsPerMeter;
  own.yPelsPerMeter = h.yPelsPerMeter;
  return dib;
}

DibPtr Dib::Clone() const {
  DibPtr copy(new Dib);
  copy->block_.reset(new (std::nothrow) uint8_t[size()]);
  if (!copy->block_) return nullptr;
  std::memcpy(copy->block_.get(), block_.get(), size());
  copy->bitsOffset_ = bitsOffset_;
  copy->stride_ = stride_;
  copy->colours_ = colours_;
  return copy;
}

// The surface borrows this block's pixels. Depths other than 8, 24 and 32 give a default surface.
gfx::Surface Dib::surface() {
  gfx::Surface s;
  int32_t bits = bitCount();
  if (bits != 8 && bits != 24 && bits != 32) return s;
  s.pixels = this->bits();
  s.width = width();
  s.height = rows();
  s.stride = stride_;
  s.bitsPerPixel = bits;
  s.topDown = topDown();
  return s;
}

}  // namespace velmo
