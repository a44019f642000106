// Graphics import filters: picture formats other than BMP read into packed DIBs through
// libpng, libjpeg-turbo and giflib, chosen by the file's extension from a table. Files are
// untrusted: pictures above the size limit of platform/bmp.h are refused, and decoder errors
// give no picture, never a crash.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>

#include "platform/bmp.h"

namespace velmo {

constexpr int32_t kFilterPathSize = 128;
constexpr int32_t kFilterExtensionSize = 16;

// The picture of a file as a packed DIB, bottom-up: 8 bits with a colour table for GIF (its
// first image), palette PNG and grey PNG or JPEG; 24 bits otherwise (PNG transparency is laid
// over black). nullptr when no filter reads the extension or the file cannot be read (reason
// in *error when given).
VELMO_EXPORT DibPtr ImportGraphicFile(const char* file, std::string* error = nullptr);
// The same for a file's bytes already in memory; `file` only selects the filter by extension.
DibPtr ImportGraphicMemory(const char* file, const uint8_t* data, size_t size,
                           std::string* error = nullptr);
// True when the file's filter can decode straight to grey (ImportGreyGraphicFile).
bool ImportsStraightToGrey(const char* file);
// The picture as an 8-bit grey DIB, bottom-up with the grey ramp: each pixel floor((R + G +
// B) / 3) of ImportGraphicFile's picture, decoded without a colour picture in memory. nullptr
// when the filter has no grey decoder (ImportsStraightToGrey) or the file cannot be read.
DibPtr ImportGreyGraphicFile(const char* file, std::string* error = nullptr);
// Releases a DIB from ImportGraphicFile.
VELMO_EXPORT void ReleaseImportedDib(DibPtr dib);
// 1 and the filter's name in path (kFilterPathSize chars) when a filter reads the file's
// extension (the text from the last '.' not followed by '/', '\' or ' '; ".jpeg" as ".jpg";
// compared without regard to case), else 0.
VELMO_EXPORT int32_t FindImportFilter(const char* file, char* path);
// The extension (without the dot) of the i-th compiled-in filter, or nullptr past the last.
VELMO_EXPORT const char* ListImportExtensions(int32_t i);

}  // namespace velmo
