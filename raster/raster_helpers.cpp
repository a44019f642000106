// DIB makers, colour-table sizes, bit helpers, grey conversion and inversion.
#include "raster/raster_helpers.h"

#include <immintrin.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/cpu_features.h"

namespace velmo {

namespace {

// Makes each pixel index equal its own brightness, so a converter can store a grey value directly
// as the pixel byte. The table must have room for 256 entries.
void FillGreyRamp(RgbQuad* table) {
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    table[i] = RgbQuad{v, v, v, 0};
  }
}

// The storage row of picture row y (0 = top) of a DIB.
int32_t StorageRow(const Dib& dib, int32_t y) {
  // In a bottom-up DIB of 10 rows, picture row 0 lies in storage row 9. The mapping is its own
  // inverse, so it also turns storage rows into picture rows.
  return dib.topDown() ? y : dib.rows() - 1 - y;
}

// A channel mask reduced to at most 8 bits (its lowest bits dropped), its shift and its width.
struct Channel {
  uint32_t mask;
  int32_t shift;
  int32_t bits;
};

// A 10-bit mask such as 0x3FF00000 loses its two lowest bits and becomes 0x3FC00000 with shift 22
// and 8 bits, so channel values fit a byte.
Channel MakeChannel(uint32_t mask) {
  while (CountBits(mask) > 8) mask &= ~(1u << LowestSetBit(mask));
  Channel c{mask, LowestSetBit(mask), CountBits(mask)};
  // LowestSetBit gives 255 for an empty mask, and shifting a 32-bit word that far is undefined, so
  // an absent channel gets shift 0.
  if (c.bits == 0) c.shift = 0;
  return c;
}

// 8-bit value of a channel of a pixel: ((pixel & mask) >> shift) << (8 - bits).
inline uint32_t ChannelValue(const Channel& c, uint32_t pixel) {
  if (c.bits == 0) return 0;
  return ((pixel & c.mask) >> c.shift) << (8 - c.bits);
}

struct ChannelSet {
  Channel red, green, blue;
};

// The DIB's own masks, in the order red, green, blue, take precedence. Without them 16-bit pixels
// are read as 5-5-5 and others as 8-8-8 with blue in the low byte.
ChannelSet ChannelsOf(const Dib& dib) {
  const uint32_t* m = dib.masks();
  if (m != nullptr) return {MakeChannel(m[0]), MakeChannel(m[1]), MakeChannel(m[2])};
  if (dib.bitCount() == 16) return {MakeChannel(0x7C00), MakeChannel(0x03E0), MakeChannel(0x001F)};
  return {MakeChannel(0xFF0000), MakeChannel(0xFF00), MakeChannel(0xFF)};
}

inline uint32_t ReadPixelWord(const uint8_t* row, int32_t x, int32_t bits) {
  if (bits == 16) return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
  const uint8_t* p = row + 4 * static_cast<size_t>(x);
  // The top byte is widened to unsigned before its shift, because a value of 128 or more shifted
  // by 24 would overflow a signed int.
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The leftmost pixel sits in the highest bits: at 1 bit, x = 0 is bit 7 of its byte; at 4 bits,
// even x is the high half.
inline uint32_t PaletteIndex(const uint8_t* row, int32_t x, int32_t bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

}  // namespace

namespace {

// floor(s / 3) as (s * 21846) >> 16: exact for every sum up to 765 (the error of 21846 / 65536
// against 1/3 stays below 0.008), so that the portable loop vectorises.
void Grey24RowPortable(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    uint32_t sum = static_cast<uint32_t>(s[3 * x]) + s[3 * x + 1] + s[3 * x + 2];
    d[x] = static_cast<uint8_t>((sum * 21846u) >> 16);
  }
}

#if VELMO_HAVE_AVX2_PATHS
// The sums of 8 pixels from s: four in each 128-bit lane, spread to 4 bytes each (the fourth
// zero) and added by the byte and word multiply-adds. Reads 4 bytes past the eighth pixel.
VELMO_TARGET_AVX2 inline __m256i Sums8(const uint8_t* s) {
  // An index of -1 makes the shuffle write a zero byte, which fills the fourth place of each
  // pixel.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // The second load starts at byte 12, the fifth pixel, so each lane holds four whole pixels and
  // none straddles the lane border.
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
  const __m256i pairs =
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, spread), _mm256_set1_epi8(1));
  return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}

// The same bytes as the portable loop, 16 pixels per step.
VELMO_TARGET_AVX2 void Grey24RowAvx2(const uint8_t* __restrict s, uint8_t* __restrict d,
                                     int32_t w) {
  // The high half of the unsigned 16-bit product equals the portable loop's shift by 16, so both
  // paths yield the same bytes.
  const __m256i third = _mm256_set1_epi16(21846);
  // The packs work within lanes and leave the pixel groups as 0-3, 8-11 in lane 0 and 4-7, 12-15
  // in lane 1; taking dwords 0, 4, 1, 5 restores their order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t x = 0;
  // A step uses 48 source bytes but reads 52. Seventeen pixels give only 51, so 18 must remain for
  // the load to stay inside the row.
  for (; x + 18 <= w; x += 16) {
    // Lane 0 holds pixels 0-3 and 8-11, lane 1 pixels 4-7 and 12-15, until the final permute.
    const __m256i words = _mm256_packus_epi32(Sums8(s + 3 * x), Sums8(s + 3 * x + 24));
    const __m256i grey = _mm256_mulhi_epu16(words, third);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(grey, grey), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(bytes));
  }
  // Finishes the last pixels, at most 17, and does the whole row when it is narrower than 18.
  Grey24RowPortable(s + 3 * x, d + x, w - x);
}
#endif

}  // namespace

void Grey24Row(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t w) {
#if VELMO_HAVE_AVX2_PATHS
  if (CpuHasAvx2()) {
    Grey24RowAvx2(s, d, w);
    return;
  }
#endif
  Grey24RowPortable(s, d, w);
}

// The negated height asks for top-down rows, so storage row 0 is the top of the picture.
DibPtr CreatePlaneDib(int32_t width, int32_t height) {
  if (height <= 0) return nullptr;
  return Dib::Make(width, -height, 8, 256);
}

// The grey ramp wins over a given table. At most 256 entries are copied, and a shorter table
// leaves the remaining entries as Make set them.
DibPtr CreateDib8(bool grey, int32_t width, int32_t height, const RgbQuad* table, int32_t count) {
  if (height <= 0) return nullptr;
  DibPtr dib = Dib::Make(width, height, 8, 256);
  if (!dib) return nullptr;
  if (grey) {
    FillGreyRamp(dib->colorTable());
  } else if (table != nullptr && count > 0) {
    std::memcpy(dib->colorTable(), table,
                sizeof(RgbQuad) * static_cast<size_t>(count > 256 ? 256 : count));
  }
  return dib;
}

DibPtr CreateGreyDib8(int32_t width, int32_t height) {
  if (height <= 0) return nullptr;
  DibPtr dib = Dib::Make(width, height, 8, 256, kBiRgb, false);
  if (dib) FillGreyRamp(dib->colorTable());
  return dib;
}

DibPtr CreateDib24(int32_t width, int32_t height) {
  if (height <= 0) return nullptr;
  return Dib::Make(width, height, 24, 0, kBiRgb, false);
}

DibPtr CreateFrameDib24(int32_t width, int32_t height) {
  return CreateDib24(width, height);
}

int32_t FileExists(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

// The 12-byte core header has no used-colours field, so only the depth counts there. Otherwise a
// nonzero clrUsed decides, capped at 65536 before the cast so that a huge value cannot turn
// negative.
int32_t DibColorCount(const BitmapInfoHeader& header) {
  int32_t bits = header.bitCount;
  if (header.size == 12) return bits < 9 ? (1 << bits) : 0;
  if (header.clrUsed != 0)
    return static_cast<int32_t>(header.clrUsed > 65536 ? 65536 : header.clrUsed);
  return bits < 9 ? (1 << bits) : 0;
}

// Core headers store 3-byte entries, others 4-byte ones, and bitfields add three 4-byte masks: a
// 16-bit bitfields header with clrUsed 0 gives 12 bytes, a plain 8-bit one 1024.
int32_t DibColorTableSize(const BitmapInfoHeader& header) {
  int32_t count = DibColorCount(header);
  if (header.size == 12) return 3 * count;
  return 4 * count + (header.compression == kBiBitfields ? 12 : 0);
}

int32_t CountBits(uint32_t word) {
  int32_t n = 0;
  for (int i = 0; i < 32; ++i) n += (word >> i) & 1;
  return n;
}

// Returns 255 for a zero word, which is no usable shift count; callers must handle that case, as
// MakeChannel does.
int32_t LowestSetBit(uint32_t word) {
  for (int i = 0; i < 32; ++i)
    if (word & (1u << i)) return i;
  return 255;
}

// Does nothing when the sizes differ, the destination is not 8-bit or the source is not 16, 24 or
// 32-bit. The destination's colour table is left as it is, so it should already hold a grey ramp.
void ConvertToGrey8(const Dib& source, Dib& destination) {
  int32_t bits = source.bitCount();
  if (destination.bitCount() != 8 || source.width() != destination.width() ||
      source.rows() != destination.rows())
    return;
  int32_t w = source.width();
  // Rows are paired by picture row, so a top-down source keeps its picture upright.
  if (bits == 24) {
    for (int32_t y = source.rows() - 1; y >= 0; --y) {
      const uint8_t* s = source.Row(StorageRow(source, y));
      uint8_t* d = destination.Row(StorageRow(destination, y));
      Grey24Row(s, d, w);
    }
    return;
  }
  if (bits != 16 && bits != 32) return;
  ChannelSet ch = ChannelsOf(source);
  for (int32_t y = source.rows() - 1; y >= 0; --y) {
    const uint8_t* s = source.Row(StorageRow(source, y));
    uint8_t* d = destination.Row(StorageRow(destination, y));
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = ReadPixelWord(s, x, bits);
      // Channels are widened by shifting alone, so 5-5-5 white gives 248 here, whereas
      // DibColourReader scales it to 255.
      uint32_t sum = ChannelValue(ch.red, p) + ChannelValue(ch.green, p) + ChannelValue(ch.blue, p);
      d[x] = static_cast<uint8_t>(sum / 3);
    }
  }
}

// Reduces the masks once, so that At need not recount bits for each pixel. Palette and 24-bit
// sources need none of this.
DibColourReader::DibColourReader(const Dib& dib)
    : dib_(dib), width_(dib.width()), rows_(dib.rows()), bits_(dib.bitCount()) {
  if (bits_ != 16 && bits_ != 32) return;
  ChannelSet ch = ChannelsOf(dib);
  const Channel* c[3] = {&ch.red, &ch.green, &ch.blue};
  for (int i = 0; i < 3; ++i) {
    mask_[i] = c[i]->mask;
    shift_[i] = c[i]->shift;
    max_[i] = c[i]->bits == 0 ? 0 : (c[i]->mask >> c[i]->shift);
  }
}

// Here y is a storage row, not a picture row. Coordinates outside the bitmap and indices past the
// colour table give a default RgbQuad.
RgbQuad DibColourReader::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= rows_) return RgbQuad{};
  const uint8_t* row = dib_.Row(y);
  const int32_t bits = bits_;
  if (bits <= 8) {
    uint32_t i = PaletteIndex(row, x, bits);
    if (static_cast<int32_t>(i) >= dib_.colorEntries()) return RgbQuad{};
    return dib_.colorTable()[i];
  }
  if (bits == 24) return RgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
  uint32_t p = ReadPixelWord(row, x, bits);
  // Scaled to the full 0..255 range (a 5-bit 31 is 255), so that colours compare across depths.
  uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    uint64_t raw = (p & mask_[i]) >> shift_[i];
    // Half the maximum is added to round to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132. A
    // missing channel has maximum 0 and must skip the division.
    v[i] = max_[i] == 0 ? 0 : static_cast<uint8_t>((raw * 255 + max_[i] / 2) / max_[i]);
  }
  return RgbQuad{v[2], v[1], v[0], 0};
}

// Sets up a reader for each call; loops over many pixels should keep one DibColourReader, as
// ExpandForDrawing does.
RgbQuad DibPixelColour(const Dib& dib, int32_t x, int32_t y) {
  return DibColourReader(dib).At(x, y);
}

// Depths below 8 become 8-bit with the same palette, 16 and 32-bit become 32-bit, and the rest are
// cloned. Passing on the signed height keeps the row order, so storage rows are copied one to one.
DibPtr ExpandForDrawing(const Dib& dib) {
  int32_t bits = dib.bitCount();
  int32_t height = dib.header().height;
  if (bits == 8 || bits == 24) return dib.Clone();
  if (bits < 8) {
    DibPtr out = Dib::Make(dib.width(), height, 8, 256);
    if (!out) return nullptr;
    std::memcpy(out->colorTable(), dib.colorTable(), sizeof(RgbQuad) * dib.colorEntries());
    const int32_t w = dib.width(), rows = dib.rows();
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* s = dib.Row(r);
      uint8_t* d = out->Row(r);
      for (int32_t x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(PaletteIndex(s, x, bits));
    }
    return out;
  }
  DibPtr out = Dib::Make(dib.width(), height, 32, 0);
  if (!out) return nullptr;
  DibColourReader reader(dib);
  const int32_t w = dib.width(), rows = dib.rows();
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* d = out->Row(r);
    for (int32_t x = 0; x < w; ++x) {
      RgbQuad c = reader.At(x, r);
      d[4 * x] = c.blue;
      d[4 * x + 1] = c.green;
      d[4 * x + 2] = c.red;
    }
  }
  return out;
}

DibPtr RetableToGrey8(DibPtr bitmap) {
  if (!bitmap || bitmap->bitCount() != 8) return nullptr;
  DibPtr grey = CreateGreyDib8(bitmap->width(), bitmap->rows());
  if (!grey) return nullptr;
  uint8_t map[256];
  const RgbQuad* table = bitmap->colorTable();
  for (int i = 0; i < 256; ++i) {
    RgbQuad c = i < bitmap->colorEntries() ? table[i] : RgbQuad{};
    // Adding 1 rounds to nearest, so a sum of 2 gives 1, where ConvertToGrey8 would truncate to 0.
    // White gives 766 / 3 = 255.
    map[i] = static_cast<uint8_t>((c.red + c.green + c.blue + 1) / 3);
  }
  const int32_t w = bitmap->width(), rows = bitmap->rows();
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = bitmap->Row(StorageRow(*bitmap, y));
    uint8_t* d = grey->Row(StorageRow(*grey, y));
    for (int32_t x = 0; x < w; ++x) d[x] = map[s[x]];
  }
  return grey;
}

// Flips the stored bytes and leaves the colour table alone, so an 8-bit picture turns negative
// only if its table is a ramp. A second call restores the bitmap.
void InvertBitmap(Dib& bitmap) {
  uint8_t* p = bitmap.bits();
  size_t n = bitmap.bitsSize();
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

}  // namespace velmo
