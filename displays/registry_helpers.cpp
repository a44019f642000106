// Single-value helpers over the settings store: the program's key and any key of the three
// roots, with the registry's missing-key and missing-value behaviour.
#include <cstdio>
#include <cstring>

#include "displays/context.h"
#include "displays/registry_settings.h"

namespace velmo {

namespace {

// Copies a stored value into a zeroed buffer; false (buffer zero) when it does not fit,
// which for a string read also means it does not fit with its terminator.
bool CopyValue(const StoreValue& value, uint32_t expectedType, void* buffer, uint32_t size) {
  if (value.data.size() > size) return false;
  // expectedType is the type the caller asked for, not the stored one. A string that fills the
  // buffer exactly passes only if it holds a zero byte: "abcd" stored as 4 bytes without a
  // terminator fails for a 4-byte buffer but passes for 5 bytes, where the zeroed fifth byte ends
  // it.
  if (expectedType == kRegSz && value.data.size() == size &&
      std::memchr(value.data.data(), 0, size) == nullptr)
    return false;
  // An empty vector may give a null data pointer, which memcpy must not get. The test also covers
  // a null buffer of size 0, since only an empty value gets this far with it.
  if (!value.data.empty()) std::memcpy(buffer, value.data.data(), value.data.size());
  return true;
}

// Common read path of ReadSetting and ReadValueFromKey. The buffer is cleared before the lookup,
// so every failure leaves zeros; the DWORD readers rely on this, because they assemble their bytes
// without testing the result first.
int32_t ReadInto(Context& ctx, RegistryRoot root, const std::string& keyPath, const char* name,
                 uint32_t type, void* buffer, uint32_t size) {
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
  if (name == nullptr) name = "";
  StoreValue value;
  if (ctx.registry.store.QueryValue(root, keyPath, name, &value) != kRegOk) return 0;
  if (buffer == nullptr && size > 0) return 0;
  return CopyValue(value, type, buffer, size) ? 1 : 0;
}

// Lowest byte first, whatever the processor's own order: 0x01020304 becomes 04 03 02 01. The DWORD
// readers put the bytes together in the same order.
std::vector<uint8_t> DwordBytes(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

}  // namespace

std::string ProgramKeyPath(const Context& ctx) {
  // The key name holds at most 63 characters and the format adds 14, so 78 bytes with the
  // terminator are enough.
  char path[128];
  std::snprintf(path, sizeof path, kProgramKeyFormat, ctx.registry.keyName);
  return path;
}

int32_t ReadSetting(Context& ctx, const char* name, uint32_t type, void* buffer, uint32_t size) {
  return ReadInto(ctx, RegistryRoot::CurrentUser, ProgramKeyPath(ctx), name, type, buffer, size);
}

int32_t WriteSetting(Context& ctx, const char* name, uint32_t type, const void* data,
                     uint32_t size) {
  std::string keyPath = NormalizeKeyPath(ProgramKeyPath(ctx));
  std::string valueName = name != nullptr ? name : "";
  // Null data counts as size 0 and therefore deletes the value.
  if (data == nullptr) size = 0;
  // Lookup, comparison and change happen inside one Modify call, and *changed tells it whether the
  // document was altered. The status returned by the callback decides between 1 and 0 below.
  int32_t status =
      ctx.registry.store.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
        StoreKey* key = doc.FindKey(keyPath);
        if (key == nullptr) return kRegNotFound;
        // Deleting a value that is not there still ends in kRegOk, so the caller gets 1 as long as
        // the key exists.
        if (size == 0) {
          *changed = RemoveValue(*key, valueName);
        } else {
          const StoreValue* old = FindValue(*key, valueName);
          // Rewriting an identical value leaves *changed alone. The type counts as part of the
          // value, and the size is compared before memcmp so that it never reads past the old
          // data.
          if (old == nullptr || old->type != type || old->data.size() != size ||
              std::memcmp(old->data.data(), data, size) != 0) {
            SetValue(*key, valueName, type, data, size);
            *changed = true;
          }
        }
        return kRegOk;
      });
  return status == kRegOk ? 1 : 0;
}

int32_t CreateProgramKey(Context& ctx, const char* keyPath) {
  // The status of CreateKey is not passed on; ProgramKeyExists is the way to learn whether the key
  // is there.
  ctx.registry.store.CreateKey(RegistryRoot::CurrentUser, keyPath != nullptr ? keyPath : "");
  return 1;
}

int32_t ProgramKeyExists(Context& ctx, const char* keyPath) {
  return ctx.registry.store.KeyExists(RegistryRoot::CurrentUser, keyPath != nullptr ? keyPath : "")
             ? 1
             : 0;
}

int32_t DeleteKeyTree(Context& ctx, RegistryRoot root, const char* keyPath) {
  if (keyPath == nullptr || keyPath[0] == '\0') return kRegBadKey;
  std::string path = NormalizeKeyPath(keyPath);
  // Text that is not empty can still become empty by normalising, so the test is repeated. Without
  // it the recursion would start at the root itself.
  if (path.empty()) return kRegBadKey;
  SettingsStore& store = ctx.registry.store;
  // Depth first: delete subkey 0 until none is left, then the key itself.
  std::string child;
  // The index stays 0 because each pass removes the subkey it found and the next one moves up.
  // With subkeys B and C under A, the passes delete B, then C, and the DeleteKey below removes A.
  for (;;) {
    int32_t status = store.EnumSubkey(root, path, 0, &child);
    // kRegNotFound here means the key itself is missing. Another status that is not kRegOk is
    // taken as the end of the subkeys.
    if (status == kRegNotFound) return kRegNotFound;
    if (status != kRegOk) break;
    std::string childPath = path + "\\" + child;
    int32_t childStatus = DeleteKeyTree(ctx, root, childPath.c_str());
    // The first failure stops the work: siblings deleted earlier stay deleted, and this key is
    // kept.
    if (childStatus != kRegOk) return childStatus;
  }
  return store.DeleteKey(root, path);
}

int32_t ReadTextSetting(Context& ctx, const char* name, char* buffer, uint32_t size) {
  return ReadSetting(ctx, name, kRegSz, buffer, size);
}

int32_t WriteTextSetting(Context& ctx, const char* name, const char* text) {
  if (text == nullptr) text = "";
  // The terminator makes the size at least 1, so an empty text is stored as one zero byte instead
  // of deleting the value as size 0 would.
  return WriteSetting(ctx, name, kRegSz, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

int32_t ReadDwordSetting(Context& ctx, const char* name, uint32_t* value) {
  uint8_t bytes[4];
  int32_t ok = ReadSetting(ctx, name, kRegDword, bytes, 4);
  // The bytes are zero when the read failed, so *value becomes 0 then. A shorter stored value also
  // works: the two bytes 34 12 give 0x1234.
  if (value != nullptr)
    *value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return ok;
}

int32_t WriteDwordSetting(Context& ctx, const char* name, uint32_t value) {
  std::vector<uint8_t> bytes = DwordBytes(value);
  return WriteSetting(ctx, name, kRegDword, bytes.data(), 4);
}

int32_t WriteDwordToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                        uint32_t value) {
  return WriteTyped4ToKey(ctx, root, keyPath, name, kRegDword, value);
}

int32_t ReadValueFromKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t type, void* buffer, uint32_t size) {
  return ReadInto(ctx, root, keyPath != nullptr ? keyPath : "", name, type, buffer, size);
}

int32_t WriteStringToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         const char* text) {
  if (text == nullptr) text = "";
  return WriteValueToKey(ctx, root, keyPath, name, kRegSz, text,
                         static_cast<uint32_t>(std::strlen(text) + 1));
}

int32_t ReadDwordFromKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t* value) {
  uint8_t bytes[4];
  // The read clears bytes first, so a missing value, or one longer than 4 bytes, gives 0 in *value
  // and the result 0.
  int32_t ok = ReadValueFromKey(ctx, root, keyPath, name, kRegDword, bytes, 4);
  if (value != nullptr)
    *value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return ok;
}

int32_t WriteTyped4ToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t type, uint32_t value) {
  std::vector<uint8_t> bytes = DwordBytes(value);
  return WriteValueToKey(ctx, root, keyPath, name, type, bytes.data(), 4);
}

int32_t WriteValueToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                        uint32_t type, const void* data, uint32_t size) {
  // Keeps pointer and size in agreement: null data never goes to the store with a size above 0.
  if (data == nullptr) size = 0;
  return ctx.registry.store.SetValue(root, keyPath != nullptr ? keyPath : "",
                                     name != nullptr ? name : "", type, data, size, true) == kRegOk
             ? 1
             : 0;
}

}  // namespace velmo
