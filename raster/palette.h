// Palette files (".PAL", signed or raw 768-byte form): reading them into a plane palette and
// writing them. The palette model itself is engine/palette.h.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/palette.h"

namespace velmo {

// Why a palette file was or was not read.
enum class PaletteReadResult {
  kRead,        // a signed or raw file was read
  kNoName,      // empty file name
  kCannotOpen,  // the file could not be opened (or is no regular file)
  kNotPalette,  // neither signed nor exactly 768 bytes (the caller may beep)
};
// Reads a palette file into `destination`: a signed file replaces as many bytes of the
// entries as its count says (at most 944, no more than the file holds), keeping the rest;
// a raw 768-byte file of 256 6-bit triples is stretched onto the 236 entries (flags 1).
// Changes nothing unless kRead. When `object` is given, it is then animated from the
// destination.
VELMO_EXPORT PaletteReadResult ReadPaletteFileResult(LogicalPalette* object,
                                                     PlanePalette& destination,
                                                     const char* fileName, uint32_t signature);
// The same from bytes in memory (the whole file).
PaletteReadResult ParsePaletteBytes(const uint8_t* data, size_t size, PlanePalette& destination,
                                    uint32_t signature);
// 1 when ReadPaletteFileResult read the file, else 0.
VELMO_EXPORT int32_t ReadPaletteFile(LogicalPalette* object, PlanePalette& destination,
                                     const char* fileName, uint32_t signature);
// Writes a signed file (signature, 944, the 236 entries) replacing `fileName` atomically:
// a failed write leaves an existing file as it was. Returns 1 when written, else 0.
int32_t WritePaletteFile(const char* fileName, const PlanePalette& source, uint32_t signature);
// The 952 bytes WritePaletteFile writes.
std::vector<uint8_t> PaletteFileBytes(const PlanePalette& source, uint32_t signature);

}  // namespace velmo
