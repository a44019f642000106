// Image files: choosing a picture at random from a mask, numbered animation frames, grey
// images and alpha masks. Files are BMP (".bmp", ".dib", ".rle") or whatever the import filters
// read; any failure gives no image.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>

#include "engine/module_host.h"
#include "platform/bmp.h"

namespace velmo {

// Reads one picture file: ".bmp", ".dib" and ".rle" (any case) and files that start with "BM"
// through the BMP reader, other extensions through the import filters. nullptr on failure, with
// the reason in *error when given.
VELMO_EXPORT DibPtr ReadPictureFile(const char* path, std::string* error = nullptr);

// One file chosen at random among the matches of mask (a file name or wildcard pattern), read
// into a DIB; nullptr when nothing matches or the file cannot be read. A name ending in ".1"
// is the first frame of an animation name.1, name.2, ...: without a counter nothing is
// returned; with one, frame *counter is read and *counter += *step, and a missing frame turns
// the step round and tries once more, so frames 1..N play 1, 2, .., N, N-1, .., 1, 2, ...
DibPtr LoadImageFile(ModuleHost host, const char* mask, uint32_t* counter = nullptr,
                     int32_t* step = nullptr);

// An 8-bit raster of the picture's grey levels (palette indices kept for 1- and 4-bit
// pictures); a black 20 x 20 raster when no picture can be read. mirror applies MirrorFour.
// nullptr only when not even the fallback can be made.
VELMO_EXPORT DibPtr LoadGreyImage(ModuleHost host, const char* mask, bool mirror);

// An 8-bit grey mask of width x height, all 255 (open) unless mask names an existing file,
// whose picture is stretched into the first drawn tile and tiled over nx x ny tiles of the tile
// type. nullptr only when the size is invalid.
DibPtr LoadAlphaMask(ModuleHost host, const char* mask, int32_t width, int32_t height, int32_t nx,
                     int32_t ny, int32_t type);

}  // namespace velmo
