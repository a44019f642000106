// Fuzzes the settings store's file parser: any text either parses, and then formats back
// to text that parses to the same keys and values, or is refused with a line number.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings_store.h"

using namespace velmo;

namespace {

bool SameDocument(const StoreDocument& a, const StoreDocument& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (const StoreKey& key : a.keys) {
    const StoreKey* other = b.FindKey(key.path);
    if (other == nullptr || other->values.size() != key.values.size()) return false;
    for (const StoreValue& v : key.values) {
      const StoreValue* w = FindValue(*other, v.name);
      if (w == nullptr || w->type != v.type || w->data != v.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
    StoreDocument doc;
    StoreParseError error;
    if (!ParseStoreText(text, root, &doc, &error)) {
      if (error.line < 1 || error.reason.empty()) std::abort();
      continue;
    }
    std::string again = FormatStoreText(doc, root);
    StoreDocument back;
    if (!ParseStoreText(again, root, &back, &error)) std::abort();
    if (!SameDocument(doc, back)) std::abort();
  }
  return 0;
}
