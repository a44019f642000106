// Fuzzes the profile reader and writer: reads of every section and key stay inside their
// buffers, and a key written into the parsed file reads back as written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/profile.h"

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ProfileFile profile;
  profile.Parse(text);
  char buffer[81];
  // Every lookup walks the file; a bounded number of them keeps each run short.
  int lookups = 0;
  for (const std::string& section : profile.Sections()) {
    if (++lookups > 48) break;
    for (const std::string& key : profile.Keys(section)) {
      if (++lookups > 48) break;
      buffer[80] = 'G';
      int32_t n = profile.GetString(section, key, "default", buffer, 80);
      if (buffer[80] != 'G' || n < 0 || n > 79 || std::strlen(buffer) != static_cast<size_t>(n))
        std::abort();
      profile.GetInt(section, key, 7);
      uint8_t structure[30];
      profile.GetStruct(section, key, structure, sizeof structure);
    }
  }
  // Edit with a value taken from the input and read it back through a fresh parse.
  std::string value(text.substr(0, 60));
  for (char& c : value)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  profile.SetKey("Fuzz Section", "FuzzKey", value);
  ProfileFile reread;
  reread.Parse(profile.Text());
  std::string_view got;
  if (!reread.Find("Fuzz Section", "FuzzKey", &got) || got != value) std::abort();
  return 0;
}
