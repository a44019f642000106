// PNG through libpng's simplified interface, which keeps its error recovery inside libpng (no
// long jump crosses our frames). Palette and grey pictures without transparency stay 8-bit with
// a colour table; everything else becomes 24-bit, transparency laid over black.
#include <png.h>

#include "raster/image_decoders.h"

namespace velmo {

namespace {

// Deflate expands at most about 1000 times; with 1-bit pixels that is 8000 pixels per byte.
constexpr int64_t kPngPixelsPerByte = 16384;

// Frees libpng's read state on every path.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
};

bool Failed(std::string* error, const png_image& image) {
  if (error) *error = std::string("PNG: ") + image.message;
  return false;
}

}  // namespace

DibPtr DecodePng(const uint8_t* data, size_t size, std::string* error) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data, size)) {
    Failed(error, png.image);
    return nullptr;
  }
  if (!PictureSizeAcceptable(png.image.width, png.image.height, size, kPngPixelsPerByte, error))
    return nullptr;
  int32_t width = static_cast<int32_t>(png.image.width);
  int32_t height = static_cast<int32_t>(png.image.height);
  bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  bool colourMapped = (png.image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  bool grey = (png.image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  png_color black{0, 0, 0};
  if (!alpha && (colourMapped || grey)) {
    // Indices through a colour map of at most 256 B, G, R entries.
    DibPtr dib = Dib::Make(width, height, 8, 256, kBiRgb, false);
    if (!dib) {
      if (error) *error = "out of memory";
      return nullptr;
    }
    png.image.format = PNG_FORMAT_BGR_COLORMAP;
    uint8_t map[256 * 3] = {};
    // A negative stride asks for the rows bottom-up, as the DIB stores them; libpng takes the
    // start of the buffer and finds the top row itself.
    if (!png_image_finish_read(&png.image, &black, dib->bits(), -dib->stride(), map)) {
      Failed(error, png.image);
      return nullptr;
    }
    RgbQuad* table = dib->colorTable();
    for (uint32_t i = 0; i < png.image.colormap_entries && i < 256; ++i)
      table[i] = RgbQuad{map[3 * i], map[3 * i + 1], map[3 * i + 2], 0};
    return dib;
  }
  DibPtr dib = Dib::Make(width, height, 24, 0, kBiRgb, false);
  if (!dib) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  png.image.format = PNG_FORMAT_BGR;
  if (!png_image_finish_read(&png.image, &black, dib->bits(), -dib->stride(), nullptr)) {
    Failed(error, png.image);
    return nullptr;
  }
  return dib;
}

}  // namespace velmo
