// GIF through giflib: the first image of the file, read row by row (interlaced rows put in
// place) into an 8-bit raster with the image's colour map, or the screen's when it has none.
// giflib reports errors by codes; every handle is closed by its owner. DGifSlurp is avoided:
// it would allocate every frame at whatever size the file claims.
#include <gif_lib.h>

#include <cstring>

#include "raster/image_decoders.h"

namespace velmo {

namespace {

// LZW with 12-bit codes expands a byte to about 2700 pixels at most (4096-pixel strings).
constexpr int64_t kGifPixelsPerByte = 4096;

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

extern "C" int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  MemorySource* src = static_cast<MemorySource*>(gif->UserData);
  if (n <= 0) return 0;
  size_t left = src->size - src->at;
  size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  std::memcpy(out, src->data + src->at, take);
  src->at += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

bool Failed(std::string* error, int code) {
  if (error) {
    const char* text = GifErrorString(code);
    *error = std::string("GIF: ") + (text ? text : "cannot decode");
  }
  return false;
}

// Skips records up to the first image descriptor; false at the end of the file or on an error.
bool FindFirstImage(GifFileType* gif, std::string* error) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Failed(error, gif->Error);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return Failed(error, gif->Error);
      return true;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Failed(error, gif->Error);
      while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Failed(error, gif->Error);
      continue;
    }
    if (error) *error = "GIF: no image in the file";
    return false;
  }
}

}  // namespace

DibPtr DecodeGif(const uint8_t* data, size_t size, std::string* error) {
  MemorySource source{data, size, 0};
  int code = 0;
  GifHandle gif(DGifOpen(&source, ReadFromMemory, &code));
  if (!gif) {
    Failed(error, code);
    return nullptr;
  }
  if (!FindFirstImage(gif.get(), error)) return nullptr;
  const GifImageDesc& desc = gif->Image;
  if (!PictureSizeAcceptable(desc.Width, desc.Height, size, kGifPixelsPerByte, error))
    return nullptr;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) {
    if (error) *error = "GIF: no colour map";
    return nullptr;
  }
  DibPtr dib = Dib::Make(desc.Width, desc.Height, 8, 256, kBiRgb, false);
  if (!dib) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  RgbQuad* table = dib->colorTable();
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    table[i] = RgbQuad{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
  int32_t rows = dib->rows();
  // Picture row y goes to storage row rows - 1 - y; interlaced files come in four passes.
  auto readRow = [&](int32_t y) {
    return DGifGetLine(gif.get(), dib->Row(rows - 1 - y), desc.Width) != GIF_ERROR;
  };
  if (desc.Interlace) {
    static constexpr int32_t kStart[] = {0, 4, 2, 1};
    static constexpr int32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int32_t y = kStart[pass]; y < rows; y += kStep[pass])
        if (!readRow(y)) {
          Failed(error, gif->Error);
          return nullptr;
        }
  } else {
    for (int32_t y = 0; y < rows; ++y)
      if (!readRow(y)) {
        Failed(error, gif->Error);
        return nullptr;
      }
  }
  return dib;
}

}  // namespace velmo
