// The sequence of a sequencer display: the displays it plays, each with its time and its
// clear-first flag, and the rebuild of the sequence from the rows of the sequence editor.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>
#include <vector>

#include "displays/display_paths.h"

namespace velmo {

struct SequenceItem {
  char displayName[kDisplayNameSize];  // up to 127 characters
  int32_t seconds;
  int32_t clearFirst;
};

// Most items read from one file. A section of the 65,535 bytes a profile section may hold on
// the other system fits fewer than 4096 items, so nothing sensible is cut; a hostile count
// cannot make the reader allocate or search without end.
constexpr int32_t kMaxSequenceItems = 4096;
// Seconds and clear-first flag of an item whose "A" line is missing or unreadable.
constexpr int32_t kDefaultItemSeconds = 16;
constexpr int32_t kDefaultItemClearFirst = 1;

struct Sequence {
  std::vector<SequenceItem> items;  // in play order
  uint32_t current = 0;             // index of the current item, 0 after reading
  int32_t orderedPlay = 1;          // 1: list order, 0: at random
  uint32_t Count() const { return static_cast<uint32_t>(items.size()); }
};

// One row of the sequence editor's "Selected" list: "Display Name", "Sec", "Clr".
struct SequenceRow {
  std::string displayName;
  std::string seconds;    // decimal text
  std::string clearFlag;  // "Y" or "N"
};

// Rebuilds `sequence` from the editor's rows: items in row order with the name (up to 127
// characters), the decimal value of "Sec" and clear-first 1 when "Clr" is "Y"; current 0;
// ordered play from the "Play in order" box. No rows give an empty sequence.
VELMO_EXPORT void RebuildSequence(Sequence& sequence, const std::vector<SequenceRow>& rows,
                                  int32_t playInOrder);

// Parses up to `count` blank-separated signed decimal integers from `text` into `out`,
// stopping at the first field that is not one; fields not parsed keep their values.
// Values beyond 32 bits saturate. Returns the number of fields parsed.
int ParseIntegerFields(const char* text, int32_t* out, int count);

}  // namespace velmo
