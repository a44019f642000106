// File lists over the data folders: a pattern is a folder followed by a mask ("DIR/*.PAL").
// Masks match without regard to case; matches are enumerated in name order (byte order of the
// file names), so every run and machine sees the same order.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmo {

// One match: its file name and its full path.
struct FileMatch {
  std::string name;
  std::string path;
};

// Splits a pattern at its last separator ('/' or '\') into folder and mask. An empty folder
// stands for the root folder.
void SplitPattern(const std::string& pattern, std::string* folder, std::string* mask);
// Case-insensitive match of a file name against a mask with '*' and '?'.
bool MaskMatches(const std::string& mask, const std::string& name);
// Regular files (and links to them) that match, in name order.
VELMO_EXPORT std::vector<FileMatch> ListMatches(const std::string& pattern);

// Number of matches.
int32_t CountFiles(const char* pattern);
// 1 and the full path of match n (from 0; past the end: the last match) in buffer (260 chars);
// 0 when nothing matches, buffer unchanged.
int32_t NthFile(const char* pattern, char* buffer, int32_t n);
// Calls visitor(match, data) per match until it returns 0; 0 when nothing matches, else 1.
using FileVisitor = int32_t (*)(const FileMatch& match, void* data);
int32_t ForEachFile(const char* pattern, FileVisitor visitor, void* data);

}  // namespace velmo
