// JPEG through libjpeg-turbo. libjpeg reports fatal errors through a callback that must not
// return; ours long-jumps back to the setjmp of the step that called libjpeg. The steps that
// hold a setjmp keep no object with a destructor in their frame, and the decompressor itself
// is released by its owner on every path, so the jump skips no clean-up.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "raster/image_decoders.h"
#include "raster/raster_helpers.h"

namespace velmo {

namespace {

// Baseline JPEG needs at least a few bits per 8 x 8 block; 4096 pixels per byte is generous.
constexpr int64_t kJpegPixelsPerByte = 4096;
// Memory libjpeg may take for its own buffers (progressive pictures hold all coefficients).
constexpr long kJpegMemoryLimit = 512L << 20;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr info) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {}  // warnings are not shown

// Owns a decompressor; jpeg_destroy_decompress on every path.
struct JpegReader {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  bool created = false;
  ~JpegReader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Creates the decompressor and reads the header; false on a libjpeg error.
bool StartJpeg(JpegReader* r, const uint8_t* data, size_t size) {
  r->info.err = jpeg_std_error(&r->err.base);
  r->err.base.error_exit = OnJpegError;
  r->err.base.emit_message = OnJpegMessage;
  if (setjmp(r->err.jump)) return false;
  jpeg_create_decompress(&r->info);
  r->created = true;
  r->info.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&r->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&r->info, TRUE);
  return true;
}

// Decodes all rows into a bottom-up raster; false on a libjpeg error.
bool ReadJpegRows(JpegReader* r, uint8_t* lastRow, ptrdiff_t stride) {
  if (setjmp(r->err.jump)) return false;
  jpeg_start_decompress(&r->info);
  while (r->info.output_scanline < r->info.output_height) {
    JSAMPROW row = lastRow - static_cast<ptrdiff_t>(r->info.output_scanline) * stride;
    jpeg_read_scanlines(&r->info, &row, 1);
  }
  jpeg_finish_decompress(&r->info);
  return true;
}

// Decodes colour rows one at a time into a row of B, G, R bytes and stores the grey of each
// into the bottom-up 8-bit raster; false on a libjpeg error.
bool ReadJpegRowsAsGrey(JpegReader* r, uint8_t* colourRow, uint8_t* lastRow, ptrdiff_t stride) {
  if (setjmp(r->err.jump)) return false;
  jpeg_start_decompress(&r->info);
  const int32_t width = static_cast<int32_t>(r->info.output_width);
  while (r->info.output_scanline < r->info.output_height) {
    uint8_t* grey = lastRow - static_cast<ptrdiff_t>(r->info.output_scanline) * stride;
    JSAMPROW row = colourRow;
    jpeg_read_scanlines(&r->info, &row, 1);
    Grey24Row(colourRow, grey, width);
  }
  jpeg_finish_decompress(&r->info);
  return true;
}

void Failed(std::string* error, const JpegReader& r) {
  if (error) *error = std::string("JPEG: ") + (r.err.message[0] ? r.err.message : "cannot decode");
}

// Starts the decompressor and checks the picture; nullptr (reason in *error) when it cannot be
// read. *grey tells whether the picture is stored as grey; it is then decoded to grey rows,
// else to BGR rows.
std::unique_ptr<JpegReader> OpenJpeg(const uint8_t* data, size_t size, bool* grey,
                                     std::string* error) {
  auto reader = std::make_unique<JpegReader>();
  JpegReader& r = *reader;
  if (!StartJpeg(&r, data, size)) {
    Failed(error, r);
    return nullptr;
  }
  *grey = r.info.jpeg_color_space == JCS_GRAYSCALE;
  if (r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK) {
    if (error) *error = "JPEG: CMYK pictures are not supported";
    return nullptr;
  }
  if (!PictureSizeAcceptable(r.info.image_width, r.info.image_height, size, kJpegPixelsPerByte,
                             error))
    return nullptr;
  r.info.out_color_space = *grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  return reader;
}

DibPtr MakeGreyRamp8(int32_t width, int32_t height) {
  DibPtr dib = Dib::Make(width, height, 8, 256, kBiRgb, false);
  if (!dib) return nullptr;
  RgbQuad* table = dib->colorTable();
  for (int i = 0; i < 256; ++i) table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return dib;
}

// The picture a JPEG decodes into: 8-bit with the grey ramp, or 24-bit. Null, with the
// reason, when memory runs out.
DibPtr MakeJpegPicture(const JpegReader& r, bool eightBit, std::string* error) {
  const int32_t width = static_cast<int32_t>(r.info.image_width);
  const int32_t height = static_cast<int32_t>(r.info.image_height);
  DibPtr dib =
      eightBit ? MakeGreyRamp8(width, height) : Dib::Make(width, height, 24, 0, kBiRgb, false);
  if (!dib && error) *error = "out of memory";
  return dib;
}

}  // namespace

DibPtr DecodeJpeg(const uint8_t* data, size_t size, std::string* error) {
  bool grey = false;
  std::unique_ptr<JpegReader> reader = OpenJpeg(data, size, &grey, error);
  if (!reader) return nullptr;
  JpegReader& r = *reader;
  DibPtr dib = MakeJpegPicture(r, grey, error);
  if (!dib) return nullptr;
  if (!ReadJpegRows(&r, dib->Row(dib->rows() - 1), dib->stride())) {
    Failed(error, r);
    return nullptr;
  }
  return dib;
}

// libjpeg's own grey output is the luma of its colour space, not the mean of the three
// channels that grey images are made of here, so colour pictures are decoded to colour rows
// and averaged row by row: the same bytes as decoding whole and converting, without the
// 24-bit picture.
DibPtr DecodeJpegGrey(const uint8_t* data, size_t size, std::string* error) {
  bool grey = false;
  std::unique_ptr<JpegReader> reader = OpenJpeg(data, size, &grey, error);
  if (!reader) return nullptr;
  JpegReader& r = *reader;
  DibPtr dib = MakeJpegPicture(r, true, error);
  if (!dib) return nullptr;
  uint8_t* lastRow = dib->Row(dib->rows() - 1);
  bool read = false;
  if (grey) {
    read = ReadJpegRows(&r, lastRow, dib->stride());
  } else {
    std::unique_ptr<uint8_t[]> colourRow(
        new (std::nothrow) uint8_t[size_t{3} * static_cast<size_t>(dib->width())]);
    if (!colourRow) {
      if (error) *error = "out of memory";
      return nullptr;
    }
    read = ReadJpegRowsAsGrey(&r, colourRow.get(), lastRow, dib->stride());
  }
  if (!read) {
    Failed(error, r);
    return nullptr;
  }
  return dib;
}

}  // namespace velmo
