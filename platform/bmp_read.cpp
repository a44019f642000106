// The BMP reader. A file is parsed in three checked steps: the headers (file header, one of the
// bitmap header kinds, masks), the colour table (bounded by the file, the pixel offset and the
// bit count), and the pixels (uncompressed rows copied or widened, RLE streams decoded into
// an 8- or 4-bit raster). Every offset is checked against the data before it is read; the
// destination is allocated only once the data can justify its size.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/bmp.h"

namespace velmo {

namespace {

// OS/2 2.x compression values that Windows uses for other things.
constexpr uint32_t kOs2Huffman = 3;
constexpr uint32_t kOs2Rle24 = 4;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// RLE pictures larger than kRleFreePixels must come with enough data: at most kRleExpansion
// pixels per byte of stream (a run of 255 pixels costs 2 bytes; deltas skip more but seldom
// cover a picture), so that a tiny file cannot make a huge raster.
constexpr int64_t kRleFreePixels = int64_t{4} << 20;
constexpr int64_t kRleExpansion = 256;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// Everything the headers say, normalised.
struct Layout {
  uint32_t headerSize = 0;
  bool os2 = false;  // 12-byte header or an OS/2 2.x header
  int64_t width = 0;
  int64_t height = 0;  // as stored; negative: top-down
  int32_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool hasMasks = false;
  size_t tableStart = 0;  // first byte of the colour table
  size_t entrySize = 4;   // 3 for 12-byte headers
  size_t pixelOffset = 0;
};

bool IsRle(const Layout& l) {
  return l.compression == kBiRle8 || l.compression == kBiRle4 ||
         (l.os2 && l.compression == kOs2Rle24);
}

bool CheckSize(const Layout& l, std::string* error) {
  if (IsRle(l) && l.height < 0) return Fail(error, "RLE pictures cannot be top-down");
  int64_t rows = l.height < 0 ? -l.height : l.height;
  if (l.width > kMaxImageSide || rows > kMaxImageSide || l.width * rows > kMaxImagePixels)
    return Fail(error, "picture larger than 16384 x 16384 pixels or 64 Mi pixels");
  return true;
}

bool ParseHeaders(const uint8_t* data, size_t size, Layout* l, std::string* error) {
  if (size < 18) return Fail(error, "file too short for a BMP header");
  if (data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file (no \"BM\" signature)");
  l->pixelOffset = Get32(data + 10);
  l->headerSize = Get32(data + 14);
  const uint8_t* h = data + 14;
  uint32_t hs = l->headerSize;
  bool known = hs == 12 || (hs >= 16 && hs <= 64) || hs == 108 || hs == 124;
  if (!known) return Fail(error, "unknown bitmap header size");
  if (size < 14 + static_cast<size_t>(hs)) return Fail(error, "file ends inside the bitmap header");
  uint32_t planes;
  if (hs == 12) {
    l->os2 = true;
    l->width = Get16(h + 4);
    l->height = Get16(h + 6);
    planes = Get16(h + 8);
    l->bitCount = Get16(h + 10);
    l->entrySize = 3;
  } else {
    l->os2 = hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124;
    l->width = static_cast<int32_t>(Get32(h + 4));
    l->height = static_cast<int32_t>(Get32(h + 8));
    planes = Get16(h + 12);
    l->bitCount = Get16(h + 14);
    // Fields past a short OS/2 header are zero.
    if (hs >= 20) l->compression = Get32(h + 16);
    if (hs >= 36) l->clrUsed = Get32(h + 32);
  }
  l->tableStart = 14 + hs;
  if (planes != 1) return Fail(error, "plane count is not 1");
  if (l->width <= 0) return Fail(error, "width is not positive");
  if (l->height == 0) return Fail(error, "height is zero");
  if (l->os2 && l->compression == kOs2Huffman)
    return Fail(error, "Huffman 1D compression is not supported");
  if (!l->os2 && l->compression == kBiJpeg)
    return Fail(error, "embedded JPEG data is not supported");
  if (!l->os2 && l->compression == kBiPng) return Fail(error, "embedded PNG data is not supported");

  bool bitsValid = l->bitCount == 1 || l->bitCount == 2 || l->bitCount == 4 || l->bitCount == 8 ||
                   l->bitCount == 16 || l->bitCount == 24 || l->bitCount == 32;
  if (!bitsValid) return Fail(error, "unsupported bit count");
  if (l->os2 && l->compression == kOs2Rle24) {
    if (l->bitCount != 24) return Fail(error, "OS/2 RLE24 compression needs 24 bits per pixel");
    return CheckSize(*l, error);
  }
  switch (l->compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (l->bitCount != 8) return Fail(error, "RLE8 compression needs 8 bits per pixel");
      break;
    case kBiRle4:
      if (l->bitCount != 4) return Fail(error, "RLE4 compression needs 4 bits per pixel");
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (l->bitCount != 16 && l->bitCount != 32)
        return Fail(error, "bit fields need 16 or 32 bits per pixel");
      break;
    default:
      return Fail(error, "unknown compression");
  }
  if (!CheckSize(*l, error)) return false;

  if (l->compression == kBiBitfields || l->compression == kBiAlphaBitfields) {
    l->hasMasks = true;
    if (hs >= 52) {
      for (int i = 0; i < 3; ++i) l->masks[i] = Get32(h + 40 + 4 * i);
    } else {
      // Masks follow a 40-byte header (with an alpha mask after them for alpha bit fields).
      size_t n = l->compression == kBiAlphaBitfields ? 16 : 12;
      if (size < l->tableStart + n) return Fail(error, "file ends inside the channel masks");
      for (int i = 0; i < 3; ++i) l->masks[i] = Get32(data + l->tableStart + 4 * i);
      l->tableStart += n;
    }
  }
  return true;
}

// Colour-table entries to read: the declared count (2^bits when none), no more than the bit
// count can address, and no more than fit before the pixels and the end of the file.
int32_t TableEntries(const Layout& l, size_t size) {
  if (l.bitCount > 8) return 0;
  int64_t full = int64_t{1} << l.bitCount;
  int64_t n = (l.headerSize == 12 || l.clrUsed == 0) ? full : l.clrUsed;
  if (n > full) n = full;
  size_t end = size;
  if (l.pixelOffset > l.tableStart && l.pixelOffset < end) end = l.pixelOffset;
  int64_t room = end > l.tableStart ? static_cast<int64_t>((end - l.tableStart) / l.entrySize) : 0;
  return static_cast<int32_t>(n < room ? n : room);
}

void ReadTable(const uint8_t* data, const Layout& l, int32_t entries, Dib& dib) {
  RgbQuad* table = dib.colorTable();
  for (int32_t i = 0; i < entries; ++i) {
    const uint8_t* p = data + l.tableStart + static_cast<size_t>(i) * l.entrySize;
    table[i] = RgbQuad{p[0], p[1], p[2], 0};
  }
}

bool IsDefaultMasks(int32_t bits, const uint32_t* m) {
  if (bits == 16) return m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F;
  return m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
}

// Uncompressed rows. 2-bit rows are widened to 4 bits; everything else is copied.
bool ReadPlainRows(const uint8_t* data, size_t size, const Layout& l, Dib& dib,
                   std::string* error) {
  int64_t rows = dib.rows();
  int64_t fileStride = DibRowBytes(l.width, l.bitCount);
  if (l.pixelOffset > size || static_cast<uint64_t>(fileStride * rows) > size - l.pixelOffset)
    return Fail(error, "file is truncated: the pixel rows run past its end");
  const uint8_t* src = data + l.pixelOffset;
  if (l.bitCount != 2) {
    std::memcpy(dib.bits(), src, dib.bitsSize());
    return true;
  }
  for (int64_t r = 0; r < rows; ++r) {
    const uint8_t* s = src + r * fileStride;
    uint8_t* d = dib.Row(static_cast<int32_t>(r));
    for (int64_t x = 0; x < l.width; ++x) {
      uint8_t v = (s[x >> 2] >> (6 - 2 * (x & 3))) & 3;
      if (x & 1)
        d[x >> 1] |= v;
      else
        d[x >> 1] = static_cast<uint8_t>(v << 4);
    }
  }
  return true;
}

// Writes pixel x of an 8- or 4-bit row.
inline void PutIndex(uint8_t* row, int32_t x, int v, bool four) {
  if (!four) {
    row[x] = static_cast<uint8_t>(v);
  } else if (x & 1) {
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
  } else {
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | (v << 4));
  }
}

// Decodes an RLE8 or RLE4 stream into a cleared bottom-up raster. Pixels the stream never
// sets stay 0; pixels beyond the row are dropped; the stream may end early (end-of-bitmap, or
// simply the end of the data). Every step consumes at least two bytes, so decoding ends.
// Specialised per depth so that RLE8 runs and literals are plain memset and memcpy.
template <bool kFour>
void DecodeRle(const uint8_t* s, size_t n, Dib& dib) {
  const int32_t width = dib.width();
  const int32_t rows = dib.rows();
  int32_t x = 0;
  int32_t y = 0;
  size_t i = 0;
  while (i + 1 < n && y < rows) {
    uint8_t count = s[i];
    uint8_t value = s[i + 1];
    i += 2;
    if (count > 0) {
      // Encoded run: RLE4 alternates the two nibbles of value.
      int32_t stop = x + count < width ? x + count : width;
      if (x < stop) {
        uint8_t* row = dib.Row(y);
        if constexpr (kFour) {
          for (int32_t k = x; k < stop; ++k)
            PutIndex(row, k, ((k - x) & 1) ? (value & 15) : (value >> 4), true);
        } else {
          std::memset(row + x, value, static_cast<size_t>(stop - x));
        }
      }
      x += count;
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      if (i + 1 >= n) return;
      x += s[i];
      y += s[i + 1];
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      size_t bytes = kFour ? (value + 1u) / 2 : value;
      size_t avail = n - i < bytes ? n - i : bytes;
      // Pixels present in the data and inside the row.
      int32_t present = kFour ? static_cast<int32_t>(avail * 2 < value ? avail * 2 : value)
                              : static_cast<int32_t>(avail);
      int32_t stop = x + present < width ? x + present : width;
      if (x < stop) {
        uint8_t* row = dib.Row(y);
        if constexpr (kFour) {
          for (int32_t k = 0; k < stop - x; ++k)
            PutIndex(row, x + k, (k & 1) ? (s[i + (k >> 1)] & 15) : (s[i + (k >> 1)] >> 4), true);
        } else {
          std::memcpy(row + x, s + i, static_cast<size_t>(stop - x));
        }
      }
      x += value;
      i += (bytes + 1) & ~size_t{1};
    }
    // Keep x in a range where x + 255 never overflows.
    if (x > width) x = width;
  }
}

// OS/2 24-bit RLE: as RLE8 with B, G, R triples for pixels; absolute runs are padded to a
// 16-bit boundary.
void DecodeRle24(const uint8_t* s, size_t n, Dib& dib) {
  const int32_t width = dib.width();
  const int32_t rows = dib.rows();
  int32_t x = 0;
  int32_t y = 0;
  size_t i = 0;
  while (i + 1 < n && y < rows) {
    uint8_t count = s[i];
    uint8_t value = s[i + 1];
    if (count > 0) {
      if (i + 4 > n) return;
      const uint8_t* bgr = s + i + 1;
      uint8_t* row = dib.Row(y);
      for (int32_t k = x; k < x + count && k < width; ++k) std::memcpy(row + 3 * k, bgr, 3);
      x += count;
      i += 4;
    } else if (value == 0) {
      x = 0;
      ++y;
      i += 2;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (i + 3 >= n) return;
      x += s[i + 2];
      y += s[i + 3];
      i += 4;
    } else {
      i += 2;
      size_t bytes = 3u * value;
      size_t avail = n - i < bytes ? n - i : bytes;
      int32_t present = static_cast<int32_t>(avail / 3);
      int32_t stop = x + present < width ? x + present : width;
      if (x < stop) std::memcpy(dib.Row(y) + 3 * x, s + i, 3 * static_cast<size_t>(stop - x));
      x += value;
      i += (bytes + 1) & ~size_t{1};
    }
    if (x > width) x = width;
  }
}

}  // namespace

DibPtr ReadBmpMemory(const uint8_t* data, size_t size, BmpInfo* info, std::string* error) {
  if (data == nullptr) {
    Fail(error, "no data");
    return nullptr;
  }
  Layout l;
  bool parsed = ParseHeaders(data, size, &l, error);
  if (info != nullptr && l.headerSize != 0) {
    info->headerSize = l.headerSize;
    info->width = static_cast<int32_t>(l.width);
    info->height = static_cast<int32_t>(l.height);
    info->bitCount = l.bitCount;
    info->compression = l.compression;
    info->os2 = l.os2;
    info->colours = parsed ? TableEntries(l, size) : 0;
    info->pixelOffset = static_cast<uint32_t>(l.pixelOffset);
  }
  if (!parsed) return nullptr;
  if (l.pixelOffset >= size) {
    Fail(error, "pixel offset points past the end of the file");
    return nullptr;
  }
  bool rle = IsRle(l);
  int64_t rows = l.height < 0 ? -l.height : l.height;
  if (rle && l.width * rows > kRleFreePixels &&
      l.width * rows > kRleExpansion * static_cast<int64_t>(size - l.pixelOffset)) {
    Fail(error, "RLE data too short for the picture size");
    return nullptr;
  }
  int32_t outBits = l.bitCount == 2 ? 4 : l.bitCount;
  int32_t entries = TableEntries(l, size);
  uint32_t outCompression = kBiRgb;
  if (l.hasMasks && !IsDefaultMasks(l.bitCount, l.masks)) outCompression = kBiBitfields;
  int32_t tableSize = outBits <= 8 ? (1 << outBits) : 0;
  DibPtr dib = Dib::Make(static_cast<int32_t>(l.width), static_cast<int32_t>(l.height), outBits,
                         tableSize, outCompression, rle || outBits <= 8);
  if (!dib) {
    Fail(error, "out of memory");
    return nullptr;
  }
  if (outBits <= 8) ReadTable(data, l, entries, *dib);
  if (outCompression == kBiBitfields) std::memcpy(dib->masks(), l.masks, sizeof l.masks);
  if (rle) {
    if (l.compression == kOs2Rle24)
      DecodeRle24(data + l.pixelOffset, size - l.pixelOffset, *dib);
    else if (l.compression == kBiRle4)
      DecodeRle<true>(data + l.pixelOffset, size - l.pixelOffset, *dib);
    else
      DecodeRle<false>(data + l.pixelOffset, size - l.pixelOffset, *dib);
  } else if (!ReadPlainRows(data, size, l, *dib, error)) {
    return nullptr;
  }
  return dib;
}

DibPtr ReadBmpFile(const char* path, BmpInfo* info, std::string* error) {
  if (path == nullptr) {
    Fail(error, "no file name");
    return nullptr;
  }
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  // Only regular files: a folder has no picture and opening a pipe could wait for ever.
  struct stat st;
  if (stat(path, &st) != 0) {
    Fail(error, "no such file");
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(error, "not a regular file");
    return nullptr;
  }
  std::unique_ptr<FILE, Closer> file(std::fopen(path, "rb"));
  if (!file) {
    Fail(error, "cannot open the file");
    return nullptr;
  }
  // The file is read whole; its size bounds every allocation that follows.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    Fail(error, "cannot read the file");
    return nullptr;
  }
  long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    Fail(error, "cannot read the file");
    return nullptr;
  }
  // Largest sensible file: the largest picture at 32 bits plus headers and table.
  if (length > kMaxImagePixels * 4 + 65536) {
    Fail(error, "file larger than any picture the reader accepts");
    return nullptr;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length > 0 ? length : 1]);
  if (!bytes) {
    Fail(error, "out of memory");
    return nullptr;
  }
  size_t got = std::fread(bytes.get(), 1, static_cast<size_t>(length), file.get());
  return ReadBmpMemory(bytes.get(), got, info, error);
}

}  // namespace velmo
