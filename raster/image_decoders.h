// Decoders behind the import filters, each from a whole file in memory into a bottom-up packed
// DIB. Shared by the filter table only; other code goes through raster/import_filters.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bmp.h"

namespace velmo {

// Pictures up to this many pixels are accepted whatever their data size; larger ones need at
// least one byte of data per `perByte` pixels.
constexpr int64_t kFreePixels = int64_t{4} << 20;

// True when a width x height picture from dataBytes of data is within the limits; else the
// reason in *error.
bool PictureSizeAcceptable(int64_t width, int64_t height, size_t dataBytes, int64_t perByte,
                           std::string* error);

DibPtr DecodePng(const uint8_t* data, size_t size, std::string* error);
DibPtr DecodeJpeg(const uint8_t* data, size_t size, std::string* error);
// The picture as an 8-bit grey DIB, bottom-up with the grey ramp as its table: each pixel
// floor((R + G + B) / 3) of its colour, as ConvertToGrey8 makes of DecodeJpeg's picture.
DibPtr DecodeJpegGrey(const uint8_t* data, size_t size, std::string* error);
DibPtr DecodeGif(const uint8_t* data, size_t size, std::string* error);

}  // namespace velmo
