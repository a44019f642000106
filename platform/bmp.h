// Device-independent bitmaps (DIBs) and the BMP file format.
//
// A Dib is one packed block: a 40-byte bitmap header, the colour table (4-byte entries, or the
// three 32-bit channel masks when the compression is bit fields), then the pixel rows, each
// padded to a multiple of 4 bytes. A positive header height stores the bottom picture row first
// (bottom-up), a negative one the top row first (top-down); pixel operations address rows in
// storage order (row 0 is the first row in memory).
//
// ReadBmp* read untrusted files: every size is checked before use, pictures wider or taller than
// kMaxImageSide or larger than kMaxImagePixels are refused, nothing past the end of the data is
// read, and no allocation is made that the data cannot justify.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/surface.h"

namespace velmo {

// Header compression values.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

// Largest picture accepted anywhere: each side at most 16384 pixels, at most 64 Mi pixels.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{64} << 20;

// The 40-byte bitmap header, fields in file order (little-endian on disk).
struct BitmapInfoHeader {
  uint32_t size = 40;         // bytes of this header
  int32_t width = 0;          // pixels
  int32_t height = 0;         // rows; negative: top-down
  uint16_t planes = 1;        // always 1
  uint16_t bitCount = 0;      // bits per pixel
  uint32_t compression = 0;   // kBiRgb, kBiRle8, kBiRle4, kBiBitfields
  uint32_t sizeImage = 0;     // bytes of pixel rows
  int32_t xPelsPerMeter = 0;  // resolution, unused
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;       // colour-table entries; 0: 2^bitCount when bitCount < 9
  uint32_t clrImportant = 0;  // unused by readers
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One colour-table entry.
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);

// Row length in bytes of a DIB row: ((width * bits + 31) / 32) * 4.
constexpr int64_t DibRowBytes(int64_t width, int64_t bitCount) {
  return ((width * bitCount + 31) / 32) * 4;
}

class Dib;
using DibPtr = std::unique_ptr<Dib>;

// A packed DIB owning its block. Sizes are validated when it is made, so accessors need no
// further checks: the table holds colorEntries() entries and the rows stride() * rows() bytes.
class Dib {
 public:
  // A DIB of width x |height| at bitCount (1, 4, 8, 16, 24, 32) with `colours` table entries
  // (ignored above 8 bits) or the three masks when compression is kBiBitfields (16 and 32
  // bits). Pixels are zero when `clear`, else undefined (table and row padding are always zero).
  // nullptr when a size is out of range (non-positive, above kMaxImageSide or kMaxImagePixels) or a
  // field is invalid.
  static DibPtr Make(int32_t width, int32_t height, int32_t bitCount, int32_t colours,
                     uint32_t compression = kBiRgb, bool clear = true);
  // A copy of a packed DIB (40-byte header, table, rows); nullptr when the block does not hold
  // a valid uncompressed DIB of the sizes its header states.
  static DibPtr FromPacked(const uint8_t* data, size_t size);
  DibPtr Clone() const;

  BitmapInfoHeader& header() { return *reinterpret_cast<BitmapInfoHeader*>(block_.get()); }
  const BitmapInfoHeader& header() const {
    return *reinterpret_cast<const BitmapInfoHeader*>(block_.get());
  }
  int32_t width() const { return header().width; }
  int32_t rows() const { return header().height < 0 ? -header().height : header().height; }
  bool topDown() const { return header().height < 0; }
  int32_t bitCount() const { return header().bitCount; }
  int32_t stride() const { return stride_; }

  // Colour table (nullptr when there is none) and its number of entries.
  RgbQuad* colorTable() {
    return colours_ ? reinterpret_cast<RgbQuad*>(block_.get() + 40) : nullptr;
  }
  const RgbQuad* colorTable() const {
    return colours_ ? reinterpret_cast<const RgbQuad*>(block_.get() + 40) : nullptr;
  }
  int32_t colorEntries() const { return colours_; }
  // Red, green and blue masks when the compression is bit fields, else nullptr.
  uint32_t* masks() {
    return header().compression == kBiBitfields ? reinterpret_cast<uint32_t*>(block_.get() + 40)
                                                : nullptr;
  }
  const uint32_t* masks() const {
    return header().compression == kBiBitfields
               ? reinterpret_cast<const uint32_t*>(block_.get() + 40)
               : nullptr;
  }

  uint8_t* bits() { return block_.get() + bitsOffset_; }
  const uint8_t* bits() const { return block_.get() + bitsOffset_; }
  size_t bitsSize() const { return static_cast<size_t>(stride_) * rows(); }
  // First byte of storage row r (0 = first in memory).
  uint8_t* Row(int32_t r) { return bits() + static_cast<size_t>(r) * stride_; }
  const uint8_t* Row(int32_t r) const { return bits() + static_cast<size_t>(r) * stride_; }

  // The whole packed block and its size.
  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return bitsOffset_ + bitsSize(); }

  // A drawing view of the pixels for 8, 24 and 32 bits (an empty view otherwise). 32-bit views
  // assume B, G, R, X bytes, which holds unless masks() says otherwise.
  gfx::Surface surface();

 private:
  Dib() = default;
  std::unique_ptr<uint8_t[]> block_;
  size_t bitsOffset_ = 0;
  int32_t stride_ = 0;
  int32_t colours_ = 0;
};

// What a BMP file says about itself, for reports.
struct BmpInfo {
  uint32_t headerSize = 0;  // 12, 16..64 (OS/2), 40, 52, 56, 108, 124
  int32_t width = 0;
  int32_t height = 0;  // as stored; negative: top-down
  int32_t bitCount = 0;
  uint32_t compression = 0;  // as stored (OS/2 values 3 and 4 reported as 3 and 4)
  int32_t colours = 0;       // colour-table entries read from the file
  bool os2 = false;
  uint32_t pixelOffset = 0;  // where the pixel data starts in the file
};

// Reads a BMP file from memory or from a path into a DIB. Result forms: 1, 4 or 8 bits with a
// full table of 2^bits entries (short tables padded with black, entries beyond it ignored;
// 2-bit pictures become 4-bit, RLE4 becomes 4-bit, RLE8 8-bit, uncompressed), 16 and 32 bits
// (kBiRgb for the default channel layout, else kBiBitfields with the red, green and blue masks),
// or 24 bits (also from OS/2 24-bit RLE); rows in the file's order (top-down files stay
// top-down). Refused: OS/2 Huffman 1D, 64-bit pixels, and embedded JPEG or PNG data (which
// raster/image_files.h reads through the import filters). nullptr on failure, with
// the reason in *error when given. info (optional) receives what the header says even when the
// pixels cannot be read.
DibPtr ReadBmpMemory(const uint8_t* data, size_t size, BmpInfo* info = nullptr,
                     std::string* error = nullptr);
VELMO_EXPORT DibPtr ReadBmpFile(const char* path, BmpInfo* info = nullptr,
                                std::string* error = nullptr);

// Writes a BMP file: the 14-byte file header ("BM", file size = header.sizeImage + 54, plus 1024
// with a table, two zero words, pixel offset 54 or 1078), the 40-byte header as passed, the
// 1024-byte table when given (256 entries) and header.sizeImage bytes of pixels. 1 when the file
// was created, 0 when bitmap is absent or the file cannot be created (later write failures are
// not detected).
int32_t WriteBmpFile(const char* name, const Dib* bitmap, const BitmapInfoHeader& header,
                     const RgbQuad* table, const uint8_t* pixels);
// The same for a whole DIB: its header, its table when it has 256 entries, its pixels.
VELMO_EXPORT int32_t WriteDibFile(const char* name, const Dib& dib);

}  // namespace velmo
