// velmo settings: lists, shows, sets and removes values of the program's key in the
// settings store, with their types.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/registry_settings.h"
#include "shell/commands.h"

namespace velmo {

namespace {

// Turns one command line into a read or a write of the program's key. RunSettingsCommand checks
// the verb and the argument count, makes sure the key exists, and hands over to a function per
// verb. Reading loads the store into a local document and formats the values found there; writing
// first has ParseValue settle a type and build the raw bytes, which then go through WriteSetting.
// Bad usage and bad values end with status 2, store failures and missing names with 1.
const char kSettingsUsage[] =
    "Usage: velmo settings list | get NAME | set NAME VALUE | unset NAME\n"
    "\n"
    "Values of the program's key (\"Control Panel\\Screen Saver.Velmo\" in the settings\n"
    "store). VALUE is one of:\n"
    "  dword:N          a DWORD; N decimal (may be negative) or 0x hexadecimal\n"
    "  string:TEXT      a string\n"
    "  hex:BYTES        binary; BYTES as hex pairs, e.g. 2c,00,01 or 2c 00 01 or 2c0001\n"
    "  TEXT             without a prefix: the type the name is known to have (or already\n"
    "                   has); for a new name a number is a DWORD and anything else a string\n"
    "Examples: velmo settings set Detail dword:300\n"
    "          velmo settings set Active \"[D] Line\"\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "velmo: %s\n%s", message.c_str(), kSettingsUsage);
  return 2;
}

bool SameText(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// Ignores case, so "DWORD:5" matches "dword:" and leaves "5". On a mismatch *rest is untouched,
// which lets ParseValue try several prefixes with one variable.
bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
  size_t n = std::strlen(prefix);
  if (text.size() < n || strncasecmp(text.c_str(), prefix, n) != 0) return false;
  *rest = text.substr(n);
  return true;
}

// The types the program gives its own values.
uint32_t KnownType(const std::string& name) {
  // These lists decide the type of a VALUE typed without prefix or quotes: "set Speed 5" stores a
  // DWORD, while "set Active 5" stores the string "5". A name added to the program's settings
  // needs its entry here, or its type is guessed from the text.
  static const char* const kDwords[] = {"Priority",     "Preview",      "SlowCPU",     "ShowInfo",
                                        "ShowName",     "Brightness",   "AutoRun",     "AutoGain",
                                        "BlankTimeout", "CaptureScale", "CaptureTile", "HomingRate",
                                        "DurationMod",  "DisableMouse", "PrimaryOnly", "ShowTime",
                                        "TimeColor",    "Detail",       "Speed",       "FPS"};
  static const char* const kStrings[] = {"Active",  "VelmoDir", "VelmoSav",  "Image",
                                         "Palette", "WarpDir",  "PlugInDir", "BlendDir",
                                         "Capture", "Exception"};
  static const char* const kBinaries[] = {"PreviewPos", "DisplayMode"};
  for (const char* n : kDwords)
    if (SameText(name, n)) return kRegDword;
  for (const char* n : kStrings)
    if (SameText(name, n)) return kRegSz;
  for (const char* n : kBinaries)
    if (SameText(name, n)) return kRegBinary;
  if (strncasecmp(name.c_str(), "\\\\.\\", 4) == 0) return kRegBinary;  // a device's mode
  // No fixed type: ParseValue then looks at the value already stored.
  return kRegNone;
}

// A DWORD in decimal (-2147483648 .. 4294967295) or 0x hexadecimal (up to 8 digits).
bool ParseDword(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  // The conversions set errno on overflow but do not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  if (text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    // Ten characters are the prefix and eight digits, the most that fits 32 bits. Signs are
    // refused here because strtoull would accept them and wrap "-1" around.
    if (text.size() > 10 || text[2] == '-' || text[2] == '+') return false;
    unsigned long long v = std::strtoull(s + 2, &end, 16);
    if (errno != 0 || *end != '\0') return false;
    *value = static_cast<uint32_t>(v);
    return true;
  }
  long long v = std::strtoll(s, &end, 10);
  // The range joins the signed and unsigned 32-bit ranges, so -1 and 4294967295 both pass and
  // store the same four bytes, ff ff ff ff.
  if (errno != 0 || *end != '\0' || end == s || v < INT32_MIN || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Hex byte pairs, separated by commas or blanks, or run together.
bool ParseBytes(const std::string& text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::string digits;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t') {
      // A separator may stand only between whole bytes: "2c,0,01" fails at the second comma with
      // three digits collected, while "2c00 01" passes.
      if (digits.size() % 2 != 0) return false;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) return false;
  // Each digit was checked above and the count is even, so stoi gets two valid hex digits and
  // cannot throw.
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes->push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  // No bytes at all counts as bad input, so "hex:" alone cannot store an empty binary value.
  return !bytes->empty();
}

std::string HexList(const std::vector<uint8_t>& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    // Room for a comma, two digits and the closing NUL.
    char byte[4];
    std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", data[i]);
    out += byte;
  }
  return out;
}

// Reads the lowest byte first, the order ParseValue writes: 2c 01 00 00 gives 0x12c, or 300. The
// data must hold four bytes, which both callers check. The top byte is widened to unsigned before
// its shift so that it cannot run into the sign bit of an int.
uint32_t DwordOf(const std::vector<uint8_t>& d) {
  return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
}

// Cuts at the first NUL, which drops the terminator stored with a string; data without one is
// taken whole.
std::string TextOf(const std::vector<uint8_t>& d) {
  std::string text(d.begin(), d.end());
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// "dword 300 (0x0000012c)", "string \"...\"", "binary 2c,00", "hex(7) ..."
std::string Described(const StoreValue& v) {
  char text[64];
  // A DWORD whose data is not four bytes long skips this branch and is listed as raw hex at the
  // end.
  if (v.type == kRegDword && v.data.size() == 4) {
    uint32_t n = DwordOf(v.data);
    std::snprintf(text, sizeof text, "dword %d (0x%08x)", static_cast<int32_t>(n), n);
    return text;
  }
  if (v.type == kRegSz) return "string \"" + EscapeStoreString(TextOf(v.data)) + "\"";
  if (v.type == kRegBinary) return "binary " + HexList(v.data);
  std::snprintf(text, sizeof text, "hex(%x) ", v.type);
  return text + HexList(v.data);
}

// The value alone, as it would be typed back.
std::string Plain(const StoreValue& v) {
  // Printed as signed, so a stored 0xffffffff comes out as -1, which ParseDword turns back into
  // the same bytes.
  if (v.type == kRegDword && v.data.size() == 4)
    return std::to_string(static_cast<int32_t>(DwordOf(v.data)));
  if (v.type == kRegSz) return TextOf(v.data);
  return HexList(v.data);
}

// The returned key is looked up in *doc, so callers keep the document alive while they use it.
// Null means the key is not there.
const StoreKey* ProgramKey(Context& ctx, StoreDocument* doc) {
  ctx.registry.store.Load(RegistryRoot::CurrentUser, doc);
  return doc->FindKey(NormalizeKeyPath(ProgramKeyPath(ctx)));
}

int List(Context& ctx) {
  StoreDocument doc;
  const StoreKey* key = ProgramKey(ctx, &doc);
  if (key == nullptr) return Fail(1, "the program's key does not exist");
  for (const StoreValue& v : key->values)
    std::printf("%s = %s\n", v.name.empty() ? "@" : v.name.c_str(), Described(v).c_str());
  return 0;
}

int Get(Context& ctx, const std::string& name) {
  StoreDocument doc;
  const StoreKey* key = ProgramKey(ctx, &doc);
  // A missing key and a missing value end in the same message.
  const StoreValue* v = key != nullptr ? FindValue(*key, name) : nullptr;
  if (v == nullptr) return Fail(1, "no value named \"" + name + "\" in the program's key");
  std::printf("%s\n", Plain(*v).c_str());
  return 0;
}

// Works out type and bytes of VALUE for the name; false with a message on bad input.
bool ParseValue(Context& ctx, const std::string& name, const std::string& text, uint32_t* type,
                std::vector<uint8_t>* data, std::string* error) {
  std::string rest;
  // The known type is only a starting point: a prefix or quotes override it, so "set Speed
  // string:fast" stores a string.
  uint32_t want = KnownType(name);
  std::string body = text;
  if (StartsWith(text, "dword:", &rest)) {
    want = kRegDword;
    body = rest;
  } else if (StartsWith(text, "string:", &rest) || StartsWith(text, "sz:", &rest)) {
    want = kRegSz;
    body = rest;
  } else if (StartsWith(text, "hex:", &rest) || StartsWith(text, "binary:", &rest)) {
    want = kRegBinary;
    body = rest;
  } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    // Quotes that reach the program force a string and are stripped. Prefixes are tested earlier,
    // so in string:"a" the quotes stay part of the text.
    want = kRegSz;
    body = text.substr(1, text.size() - 2);
  } else if (want == kRegNone) {
    // An existing value keeps its type: if Foo holds a string, "set Foo 12" stores the text "12";
    // if Foo is new, it becomes a DWORD. The number parsed here only tests the text, and the bytes
    // are built below.
    StoreDocument doc;
    const StoreKey* key = ProgramKey(ctx, &doc);
    const StoreValue* old = key != nullptr ? FindValue(*key, name) : nullptr;
    uint32_t number;
    if (old != nullptr &&
        (old->type == kRegDword || old->type == kRegSz || old->type == kRegBinary))
      want = old->type;
    else
      want = ParseDword(text, &number) ? kRegDword : kRegSz;
  }
  *type = want;
  if (want == kRegDword) {
    uint32_t n;
    if (!ParseDword(body, &n)) {
      *error = "\"" + name + "\" takes a DWORD: give a decimal number or 0x hexadecimal (not \"" +
               body + "\")";
      return false;
    }
    *data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 24)};
    return true;
  }
  if (want == kRegBinary) {
    if (!ParseBytes(body, data)) {
      *error = "\"" + name + "\" takes binary data: give hex byte pairs such as 2c,00,01 (not \"" +
               body + "\")";
      return false;
    }
    return true;
  }
  data->assign(body.begin(), body.end());
  // The terminator is part of the stored data: "abc" takes four bytes and an empty string one.
  data->push_back(0);
  return true;
}

int Set(Context& ctx, const std::string& name, const std::string& text) {
  if (name.empty()) return Usage("a value name cannot be empty");
  uint32_t type;
  std::vector<uint8_t> data;
  std::string error;
  if (!ParseValue(ctx, name, text, &type, &data, &error)) return Fail(2, error);
  if (!WriteSetting(ctx, name.c_str(), type, data.data(), static_cast<uint32_t>(data.size())))
    return Fail(1, "could not write \"" + name + "\" to the settings store");
  return 0;
}

int Unset(Context& ctx, const std::string& name) {
  StoreValue old;
  // Asked first so that removing a name that does not exist is reported as an error.
  if (ctx.registry.store.QueryValue(RegistryRoot::CurrentUser, ProgramKeyPath(ctx), name, &old) !=
      kRegOk)
    return Fail(1, "no value named \"" + name + "\" in the program's key");
  // A type of kRegNone with no data makes this write a removal.
  if (!WriteSetting(ctx, name.c_str(), kRegNone, nullptr, 0))
    return Fail(1, "could not remove \"" + name + "\" from the settings store");
  return 0;
}

}  // namespace

int RunSettingsCommand(const Args& args) {
  if (args.empty()) return Usage("settings needs a command");
  const std::string& verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::fputs(kSettingsUsage, stdout);
    return 0;
  }
  // The exact argument count, verb included; 0 marks an unknown verb. Blanks inside a value need
  // shell quotes, since hex:2c 00 arrives as two arguments and fails the count.
  size_t want = verb == "list" ? 1 : verb == "get" || verb == "unset" ? 2 : verb == "set" ? 3 : 0;
  if (want == 0) return Usage("unknown settings command \"" + verb + "\"");
  if (args.size() != want) return Usage("wrong number of arguments for settings " + verb);
  Context ctx;
  // Runs only after the checks above, so help and malformed commands return before the store is
  // touched.
  if (EnsureFirstRun(ctx) < 0) return Fail(1, "could not create the program's key");
  if (verb == "list") return List(ctx);
  if (verb == "get") return Get(ctx, args[1]);
  if (verb == "set") return Set(ctx, args[1], args[2]);
  // Only "unset" is left, as other verbs have returned by now.
  return Unset(ctx, args[1]);
}

}  // namespace velmo
