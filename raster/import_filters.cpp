// Import filters: a table of extensions, each with a decoder from memory into a packed DIB.
// Files are read whole (bounded by the largest sensible picture) and decoded from memory, so
// the fuzz target reaches exactly the code that files do. Picture sizes are checked before any
// raster is made, and a picture much larger than its data could describe is refused, so that
// a small lying file never makes a huge allocation.
#include "raster/import_filters.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/text.h"
#include "raster/image_decoders.h"

namespace velmo {

namespace {

struct ImportFilter {
  const char* extension;  // without the dot, lower case
  const char* name;       // what FindImportFilter reports as the filter's path
  DibPtr (*decode)(const uint8_t* data, size_t size, std::string* error);
  // Straight to an 8-bit grey picture, for filters whose library can save the colour picture.
  DibPtr (*decodeGrey)(const uint8_t* data, size_t size, std::string* error);
};

constexpr ImportFilter kFilters[] = {
    {"png", "libpng", DecodePng, nullptr},
    {"jpg", "libjpeg-turbo", DecodeJpeg, DecodeJpegGrey},
    {"gif", "giflib", DecodeGif, nullptr},
};

// The extension without its dot, lower case, ".jpeg" as "jpg"; empty when there is none.
std::string ExtensionOf(const char* file) {
  std::string s = file ? file : "";
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = s.substr(dot + 1);
  if (ext.find_first_of("/\\ ") != std::string::npos) return {};
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpeg") ext = "jpg";
  return ext;
}

const ImportFilter* FilterFor(const char* file) {
  std::string ext = ExtensionOf(file);
  if (ext.empty()) return nullptr;
  for (const ImportFilter& f : kFilters)
    if (ext == f.extension) return &f;
  return nullptr;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
  // Only regular files: a folder has no picture and opening a pipe could wait for ever.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = stat(path, &st) != 0 ? "no such file" : "not a regular file";
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) {
    if (error) *error = "cannot open the file";
    return false;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  long length = std::ftell(file.get());
  if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    if (error) *error = "cannot read the file";
    return false;
  }
  if (length > kMaxImagePixels * 4) {
    if (error) *error = "file larger than any picture the filters accept";
    return false;
  }
  bytes->resize(static_cast<size_t>(length));
  size_t got = std::fread(bytes->data(), 1, bytes->size(), file.get());
  bytes->resize(got);
  return true;
}

}  // namespace

bool PictureSizeAcceptable(int64_t width, int64_t height, size_t dataBytes, int64_t perByte,
                           std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "picture has no pixels";
    return false;
  }
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    if (error) *error = "picture larger than 16384 x 16384 pixels or 64 Mi pixels";
    return false;
  }
  if (width * height > kFreePixels && width * height > perByte * static_cast<int64_t>(dataBytes)) {
    if (error) *error = "data too short for the picture size";
    return false;
  }
  return true;
}

DibPtr ImportGraphicMemory(const char* file, const uint8_t* data, size_t size, std::string* error) {
  const ImportFilter* filter = FilterFor(file);
  if (filter == nullptr) {
    if (error) *error = "no import filter for this extension";
    return nullptr;
  }
  if (data == nullptr || size == 0) {
    if (error) *error = "file is empty";
    return nullptr;
  }
  return filter->decode(data, size, error);
}

DibPtr ImportGraphicFile(const char* file, std::string* error) {
  if (FilterFor(file) == nullptr) {
    if (error) *error = "no import filter for this extension";
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes, error)) return nullptr;
  return ImportGraphicMemory(file, bytes.data(), bytes.size(), error);
}

bool ImportsStraightToGrey(const char* file) {
  const ImportFilter* filter = FilterFor(file);
  return filter != nullptr && filter->decodeGrey != nullptr;
}

DibPtr ImportGreyGraphicFile(const char* file, std::string* error) {
  const ImportFilter* filter = FilterFor(file);
  if (filter == nullptr || filter->decodeGrey == nullptr) {
    if (error) *error = "no grey import filter for this extension";
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes, error)) return nullptr;
  if (bytes.empty()) {
    if (error) *error = "file is empty";
    return nullptr;
  }
  return filter->decodeGrey(bytes.data(), bytes.size(), error);
}

void ReleaseImportedDib(DibPtr dib) {
  dib.reset();
}

int32_t FindImportFilter(const char* file, char* path) {
  const ImportFilter* filter = FilterFor(file);
  if (filter == nullptr) return 0;
  if (path != nullptr) CopyText(path, kFilterPathSize, filter->name);
  return 1;
}

const char* ListImportExtensions(int32_t i) {
  constexpr int32_t n = static_cast<int32_t>(sizeof kFilters / sizeof kFilters[0]);
  if (i < 0 || i >= n) return nullptr;
  return kFilters[i].extension;
}

}  // namespace velmo
