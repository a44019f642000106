// Image files chosen from masks, animation frames, grey images and alpha masks.
#include "raster/image_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/band_pool.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "platform/file_lists.h"
#include "raster/image_decoders.h"
#include "raster/import_filters.h"
#include "raster/raster_helpers.h"

namespace velmo {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool StartsWithBm(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char sig[2] = {0, 0};
  size_t n = std::fread(sig, 1, 2, f);
  std::fclose(f);
  return n == 2 && sig[0] == 'B' && sig[1] == 'M';
}

// Frame `n` of the animation whose first frame is `first` (a name ending in ".1"). Frames are
// BMP files (read by their "BM" signature); frame numbers below 1 do not exist.
DibPtr ReadFrame(const std::string& first, int64_t n) {
  if (n < 1 || n > 0xFFFFFFFFll) return nullptr;
  std::string name = first.substr(0, first.size() - 2) + "." + std::to_string(n);
  return ReadPictureFile(name.c_str());
}

// Plays frames forwards and backwards: a missing frame turns the step round, and the frame
// after the last one shown in the new direction is read (or, for a one-frame animation, the
// last one shown again). Order for frames 1..3: 1, 2, 3, 2, 1, 2, 3, ...
DibPtr NextFrame(const std::string& first, uint32_t* counter, int32_t* step) {
  int64_t s = (*step == 0) ? 1 : *step;
  int64_t c = *counter;
  DibPtr frame = ReadFrame(first, c);
  if (!frame) {
    s = -s;
    int64_t lastShown = c + s;
    c = lastShown + s;
    frame = ReadFrame(first, c);
    if (!frame) {
      c = lastShown;
      frame = ReadFrame(first, c);
    }
  }
  c += s;
  *counter = static_cast<uint32_t>(c < 0 ? 0 : c);
  *step = static_cast<int32_t>(s);
  return frame;
}

}  // namespace

// A BMP file whose pixels are a whole JPEG or PNG stream (compression 4 or 5 of a Windows
// header) is decoded through the import filters' decoders.
DibPtr ReadBmpOrEmbedded(const char* path, std::string* error) {
  BmpInfo info;
  std::string reason;
  DibPtr dib = ReadBmpFile(path, &info, &reason);
  bool embedded = !dib && !info.os2 && (info.compression == 4 || info.compression == 5);
  if (!embedded) {
    if (!dib && error) *error = reason;
    return dib;
  }
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 &&
         bytes.size() <= static_cast<size_t>(kMaxImagePixels) * 4)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  if (info.pixelOffset >= bytes.size()) {
    if (error) *error = "pixel offset points past the end of the file";
    return nullptr;
  }
  const uint8_t* stream = bytes.data() + info.pixelOffset;
  size_t n = bytes.size() - info.pixelOffset;
  return info.compression == 4 ? DecodeJpeg(stream, n, error) : DecodePng(stream, n, error);
}

// The name keeps its case (file names on this system are case-sensitive); only the extension is
// compared without regard to case.
DibPtr ReadPictureFile(const char* path, std::string* error) {
  if (path == nullptr) return nullptr;
  std::string lower = Lower(path);
  if (EndsWith(lower, ".bmp") || EndsWith(lower, ".dib") || EndsWith(lower, ".rle"))
    return ReadBmpOrEmbedded(path, error);
  char filter[kFilterPathSize];
  if (FindImportFilter(path, filter)) return ImportGraphicFile(path, error);
  if (StartsWithBm(path)) return ReadBmpOrEmbedded(path, error);
  if (error) *error = FileExists(path) ? "no reader for this kind of file" : "no such file";
  return nullptr;
}

namespace {

// The file LoadImageFile reads for `mask`; false when nothing matches.
bool PickImageFile(ModuleHost host, const char* mask, std::string* path) {
  if (mask == nullptr || mask[0] == '\0') return false;
  char chosen[kPathSize];
  if (!host.PickFile(mask, chosen, 1)) return false;
  *path = chosen;
  return true;
}

DibPtr ReadChosenFile(const std::string& path, uint32_t* counter, int32_t* step) {
  if (EndsWith(Lower(path), ".1")) {
    if (counter == nullptr || step == nullptr) return nullptr;
    return NextFrame(path, counter, step);
  }
  return ReadPictureFile(path.c_str());
}

// The grey levels of a picture of any depth, as LoadGreyImage describes.
DibPtr GreyOf(DibPtr image) {
  int32_t bits = image->bitCount();
  if (bits == 8) return RetableToGrey8(std::move(image));
  DibPtr grey;
  if (bits == 1 || bits == 4) {
    grey = CreateDib8(false, image->width(), image->rows(), image->colorTable(),
                      image->colorEntries());
    if (grey) {
      DibPtr expanded = ExpandForDrawing(*image);
      if (!expanded) return nullptr;
      for (int32_t y = 0; y < image->rows(); ++y) {
        const uint8_t* s = expanded->Row(expanded->topDown() ? y : expanded->rows() - 1 - y);
        uint8_t* d = grey->Row(grey->rows() - 1 - y);
        std::copy(s, s + image->width(), d);
      }
    }
    return grey;
  }
  grey = CreateDib8(true, image->width(), image->rows());
  if (grey) ConvertToGrey8(*image, *grey);
  return grey;
}

}  // namespace

DibPtr LoadImageFile(ModuleHost host, const char* mask, uint32_t* counter, int32_t* step) {
  std::string path;
  if (!PickImageFile(host, mask, &path)) return nullptr;
  return ReadChosenFile(path, counter, step);
}

// A picture whose filter decodes straight to grey gives the same bytes without its colour
// picture ever being made.
DibPtr LoadGreyImage(ModuleHost host, const char* mask, bool mirror) {
  std::string path;
  DibPtr grey;
  if (PickImageFile(host, mask, &path)) {
    if (ImportsStraightToGrey(path.c_str())) {
      grey = ImportGreyGraphicFile(path.c_str());
    } else if (DibPtr image = ReadChosenFile(path, nullptr, nullptr)) {
      grey = GreyOf(std::move(image));
      if (!grey) return nullptr;
    }
  }
  if (!grey) {
    DibPtr blank = CreatePlaneDib(20, 20);
    if (!blank) return nullptr;
    grey = GreyOf(std::move(blank));
  }
  if (grey && mirror) MirrorFour(grey.get());
  return grey;
}

DibPtr LoadAlphaMask(ModuleHost host, const char* mask, int32_t width, int32_t height, int32_t nx,
                     int32_t ny, int32_t type) {
  // Written once, in bands: the fill is the mask's first touch of its pages.
  DibPtr m = CreateGreyDib8(width, height);
  if (!m) return nullptr;
  const size_t stride = static_cast<size_t>(m->stride());
  host.bands().Run(m->rows(), [&](int32_t first, int32_t last) {
    std::memset(m->Row(first), 255, stride * static_cast<size_t>(last - first));
  });
  if (!FileExists(mask)) return m;
  DibPtr image = LoadImageFile(host, mask);
  if (!image) return m;
  if (nx < 1) nx = 1;
  if (ny < 1) ny = 1;
  int32_t tw = width / nx;
  int32_t th = height / ny;
  if (tw <= 0 || th <= 0) return m;
  if (type == 1 && nx == 1) type = 2;
  int32_t x0 = type == 1 ? tw : 0;
  StretchGreyInto(*m, x0, 0, tw, th, *image);
  if (nx + ny > 2) TileRaster(*m, nx, ny, tw, th, type);
  return m;
}

}  // namespace velmo
