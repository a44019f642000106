// Sequence rebuilding and the integer-field parser shared by control and item lines.
#include "displays/sequence.h"

#include <cctype>
#include <cstdint>

#include "platform/numeric.h"
#include "platform/text.h"

namespace velmo {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One field: blanks, an optional sign, at least one digit. Advances *p past it.
bool ParseOneInteger(const char** p, int32_t* value) {
  const char* s = *p;
  while (IsBlank(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
    if (v < (int64_t{1} << 40)) v = v * 10 + (*s - '0');
  *value = SaturateToInt(negative ? -v : v);
  *p = s;
  return true;
}

// The decimal value of an editor cell as a C conversion reads it (0 when none).
int32_t DecimalValue(const std::string& text) {
  int32_t v = 0;
  const char* p = text.c_str();
  return ParseOneInteger(&p, &v) ? v : 0;
}

}  // namespace

int ParseIntegerFields(const char* text, int32_t* out, int count) {
  const char* p = text;
  int n = 0;
  while (n < count && ParseOneInteger(&p, &out[n])) ++n;
  return n;
}

void RebuildSequence(Sequence& sequence, const std::vector<SequenceRow>& rows,
                     int32_t playInOrder) {
  sequence.items.clear();
  for (const SequenceRow& row : rows) {
    SequenceItem item{};
    CopyText(item.displayName, row.displayName);
    item.seconds = DecimalValue(row.seconds);
    item.clearFirst = row.clearFlag == "Y" ? 1 : 0;
    sequence.items.push_back(item);
  }
  sequence.current = 0;
  sequence.orderedPlay = playInOrder;
}

}  // namespace velmo
