// Raster helpers shared by the raster modules, the surfaces, the overlays and the captures:
// the DIB makers, colour-table sizes, grey conversion, the four-fold mirror, inversion and the
// tile replication of one tile over a grid. All rows are addressed in storage order.
#pragma once

#include "platform/export.h"

#include <cstdint>

#include "platform/bmp.h"

namespace velmo {

// Makers. Every maker returns nullptr when width or height is not positive or the picture is
// above the size limit of platform/bmp.h.
// 8 bits, top-down, 256 table entries all zero, pixels 0.
DibPtr CreatePlaneDib(int32_t width, int32_t height);
// 8 bits, bottom-up, pixels 0; 256 entries: the grey ramp (i, i, i) when grey, else the first
// `count` entries of `table` (the rest zero; table may be nullptr).
DibPtr CreateDib8(bool grey, int32_t width, int32_t height, const RgbQuad* table = nullptr,
                  int32_t count = 0);
// 8 bits, bottom-up, grey ramp.
DibPtr CreateGreyDib8(int32_t width, int32_t height);
// 24 bits, bottom-up, no table.
DibPtr CreateDib24(int32_t width, int32_t height);
// 24 bits, bottom-up, no table: the composed true-colour frame and overlay textures.
DibPtr CreateFrameDib24(int32_t width, int32_t height);

// 1 when path names an existing file that is not a folder, else 0.
VELMO_EXPORT int32_t FileExists(const char* path);

// Colour-table entries of a header: 12-byte headers 2^bits below 9 bits, else 0; others the
// colour-use count when non-zero, else 2^bits below 9 bits, else 0.
int32_t DibColorCount(const BitmapInfoHeader& header);
// Bytes of colour table after the header: 3 per entry for 12-byte headers, else 4 per entry
// plus 12 for bit fields.
int32_t DibColorTableSize(const BitmapInfoHeader& header);

// Number of set bits (0..32) and index of the lowest set bit (0..31, 255 for 0).
int32_t CountBits(uint32_t word);
int32_t LowestSetBit(uint32_t word);

// Grey levels of a 16-, 24- or 32-bit source into an 8-bit destination of the same size (other
// bit counts, or different sizes: nothing happens). 24 bits: (b0 + b1 + b2) / 3; 16 and 32
// bits: the channels by their masks scaled to 8 bits, averaged.
void ConvertToGrey8(const Dib& source, Dib& destination);
// floor((b0 + b1 + b2) / 3) of each 3-byte pixel of a row, the grey ConvertToGrey8 gives 24 bits.
void Grey24Row(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t w);
// A grey-ramp copy of an 8-bit DIB, each pixel the grey nearest to its colour,
// (r + g + b) / 3 rounded. Releases the source; nullptr when it is absent or not 8 bits.
DibPtr RetableToGrey8(DibPtr bitmap);
// Shrinks the picture into its top-left quarter and mirrors it into the other three, in place
// (8, 24 and 32 bits). Returns the same DIB.
Dib* MirrorFour(Dib* bitmap);
// Every pixel byte inverted (v becomes 255 - v); row padding too.
void InvertBitmap(Dib& bitmap);

// Replicates the source tile (tw x th at (sx, 0), sx = tw for tile type 1 with nx > 1, else 0)
// over nx x ny tiles of tw x th as the tile type draws and mirrors them (8, 24, 32 bits).
// Tiles or parts outside the raster are clipped.
void TileRaster(Dib& raster, int32_t nx, int32_t ny, int32_t tw, int32_t th, int32_t type);
// The same on an 8-, 24- or 32-bit surface view (a plane surface), rows counted from the top.
void TileRaster(gfx::Surface& raster, int32_t nx, int32_t ny, int32_t tw, int32_t th, int32_t type);

// Nearest-pixel stretch of the whole image (any bit count) into the rectangle (x, y, w, h) of an
// 8-bit grey-ramp DIB, in picture coordinates (row 0 at the top), clipped; each pixel becomes
// the grey nearest to its colour, (r + g + b) / 3 rounded.
void StretchGreyInto(Dib& grey, int32_t x, int32_t y, int32_t w, int32_t h, const Dib& image);

// Decodes any DIB pixel to its colour: palette lookups for 1, 4 and 8 bits, channel masks
// (scaled to 8 bits) for 16 and 32 bits. x, y in storage order; out of range gives black.
RgbQuad DibPixelColour(const Dib& dib, int32_t x, int32_t y);

// The same for many pixels of one DIB: the channel layout is worked out once. The DIB must
// outlive the reader.
class DibColourReader {
 public:
  explicit DibColourReader(const Dib& dib);
  RgbQuad At(int32_t x, int32_t y) const;

 private:
  const Dib& dib_;
  int32_t width_, rows_, bits_;  // of dib_, read once
  uint32_t mask_[3] = {};        // red, green, blue, each reduced to at most 8 bits
  int32_t shift_[3] = {};
  uint32_t max_[3] = {};  // largest value of each channel after the shift; 0: no channel
};
// A drawable copy of any DIB: 8 bits with the same table for 1, 4 and 8 bits; 24 bits stays;
// 16 and 32 bits become plain 32-bit B, G, R, 0 pixels. Same size and row order.
DibPtr ExpandForDrawing(const Dib& dib);

}  // namespace velmo
