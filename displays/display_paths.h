// Display names, display file paths and the folder tokens of stored paths.
//
// Record paths are the program's own (folders separated by '/'). A display file keeps the
// portable form: each data folder replaced by one token byte (0x80 image, 0x81 palette, 0x82
// plug-ins, 0x83 warp, 0x84 blend) and '\' as the folder separator, so that files move freely
// between systems and survive a move of the data folders.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/module_record.h"

namespace velmo {

struct Context;

// Token bytes of the data folders.
constexpr unsigned char kImageToken = 0x80;
constexpr unsigned char kPaletteToken = 0x81;
constexpr unsigned char kPlugInToken = 0x82;
constexpr unsigned char kWarpToken = 0x83;
constexpr unsigned char kBlendToken = 0x84;

// Longest display name (characters, without the terminator) and its buffer size.
constexpr int kDisplayNameSize = 128;

// The display file of `name`: the settings folder, "/", the name and ".VLM".
VELMO_EXPORT std::string DisplayPath(const Context& ctx, const char* name);
// True for a regular file (present and not a folder).
VELMO_EXPORT bool RegularFileExists(const std::string& path);

// Replaces, without regard to case, every occurrence of each data folder (image, blend,
// palette, plug-ins, warp, in that order) in `path` by its token byte; a folder that is not
// set is skipped. `path` holds at most size - 1 characters.
void TokenizePath(const Context& ctx, char* path, size_t size);
// A leading token byte becomes its folder when that folder is set; anything else is kept.
void ExpandPathToken(const Context& ctx, char* path, size_t size);
// The folder that a token byte stands for, or null when the byte is not a token.
const char* TokenFolder(const Context& ctx, unsigned char token);

// Folder separators between the program's form and the stored form.
void ToStoredSeparators(char* path);
void ToProgramSeparators(char* path);

// Every byte that is not an ASCII letter, digit or one of "$%'-_@ ~`!(){.}^#&+,;=[]"
// becomes '_' (in place).
VELMO_EXPORT void SanitizeDisplayName(char* name);

// True when `name` can stand for a file in the settings folder: not empty, no folder
// separator, not "." or "..".
bool IsPlainDisplayName(const char* name);
// Makes the display file of `name` writable and deletes it. 1 when it is gone.
VELMO_EXPORT int32_t DeleteDisplayFile(const Context& ctx, const char* name);
// Number of "*.VLM" files in the settings folder.
VELMO_EXPORT int32_t CountDisplays(const Context& ctx);

}  // namespace velmo
