// The settings store's documents and their text form: parsing and formatting the
// registry-export syntax described in settings_store.h. The parser is strict (anything it
// does not understand is a fault with a line number) so that a damaged file is never taken
// for an empty one and overwritten.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/settings_store.h"

namespace velmo {

namespace {

// Keeps a tree of keys and values as a flat list of keys under their full paths, and converts it
// to and from text. Names and paths match without regard to ASCII case. Loading runs from
// ParseStoreText through Parser::Run, which hands each line to the header or value parser; a value
// joins the key of the latest header, and repeated names are merged after the whole text is read.
// Saving runs through FormatStoreText, AppendValue and AppendHex, which write forms the parser
// reads back. Lookups are linear scans, and RemoveKey takes out one entry without touching its
// descendants.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not char is
    // signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Strips '\r' as well as blanks, so lines ending in CRLF parse like lines ending in LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keys nest at most this deep and their paths are at most this long (the registry's own
// limits are of the same order); longer ones are faults, not work.
constexpr size_t kMaxKeyPathLength = 2048;
// ParseKeyHeader counts separators and refuses 128 or more, so the deepest path accepted has 127
// separators and 128 names. AddKey recurses once per level, so this also bounds its stack use for
// parsed text.
constexpr long kMaxKeyDepth = 128;

// The parent path of a key ("" for a top-level key).
std::string_view ParentOf(std::string_view path) {
  size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

}  // namespace

const char* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "HKEY_CURRENT_USER";
}

// Folds ASCII letters only; other bytes must match exactly. Names that match have equal lengths,
// which Subkeys relies on when it strips a parent path by length.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Turns '/' into '\' and drops leading, repeated and trailing separators: "/a//b/" becomes "a\b".
// Letter case is kept, and separators alone give "", the root key's path.
std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// ---- documents ----

StoreKey* StoreDocument::FindKey(std::string_view path) {
  for (StoreKey& key : keys)
    if (SameName(key.path, path)) return &key;
  return nullptr;
}

const StoreKey* StoreDocument::FindKey(std::string_view path) const {
  for (const StoreKey& key : keys)
    if (SameName(key.path, path)) return &key;
  return nullptr;
}

// Returns the key at path, first creating it and its missing ancestors. For "a\b" in an empty
// document the recursion appends "", "a" and then "a\b"; the empty path has no parent and ends it.
// A key that exists keeps its spelling.
StoreKey& StoreDocument::AddKey(std::string_view path) {
  if (StoreKey* found = FindKey(path)) return *found;
  if (!path.empty()) AddKey(ParentOf(path));
  keys.push_back(StoreKey{std::string(path), {}});
  return keys.back();
}

bool StoreDocument::RemoveKey(std::string_view path) {
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (SameName(it->path, path)) {
      keys.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> StoreDocument::Subkeys(std::string_view path) const {
  std::vector<std::string> names;
  for (const StoreKey& key : keys) {
    // The root key is skipped explicitly because ParentOf gives "" for it too, which would list it
    // as its own subkey.
    if (key.path.empty() || !SameName(ParentOf(key.path), path)) continue;
    std::string_view name = key.path;
    if (!path.empty()) name.remove_prefix(path.size() + 1);
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

StoreValue* FindValue(StoreKey& key, std::string_view name) {
  for (StoreValue& value : key.values)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

const StoreValue* FindValue(const StoreKey& key, std::string_view name) {
  for (const StoreValue& value : key.values)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

// Overwrites a matching value in place, keeping its position and the spelling of its name, or
// appends a new one. Null data stores no bytes, whatever size says.
void SetValue(StoreKey& key, std::string_view name, uint32_t type, const void* data, size_t size) {
  StoreValue* value = FindValue(key, name);
  if (value == nullptr) {
    key.values.push_back(StoreValue{std::string(name), type, {}});
    value = &key.values.back();
  }
  value->type = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  value->data.assign(bytes, bytes + (bytes != nullptr ? size : 0));
}

bool RemoveValue(StoreKey& key, std::string_view name) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (SameName(it->name, name)) {
      key.values.erase(it);
      return true;
    }
  }
  return false;
}

// ---- formatting ----

std::string EscapeStoreString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control bytes become \x and exactly two digits, the count ParseQuoted reads: 0x1b
        // is written \x1b. Bytes from 0x80 up pass through unchanged.
        if (u < 0x20 || u == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", u);
          out += hex;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

namespace {

// A string value can be written in quotes when it is text with exactly one NUL, at its end.
bool IsPlainString(const StoreValue& value) {
  const std::vector<uint8_t>& d = value.data;
  if (value.type != kRegSz || d.empty() || d.back() != 0) return false;
  // Searches all but the last byte; reaching the end of that range means no earlier NUL. The bytes
  // 61 00 62 00 fail here and are written as hex.
  return std::find(d.begin(), d.end() - 1, 0) == d.end() - 1;
}

// Breaks the line once a comma brings it to 76 columns or more. With a prefixWidth of 9 the first
// break follows 23 bytes (9 + 23 * 3 = 78); continuation lines start at column 2 and take 25
// bytes. No break follows the last byte, so the list never ends in a continuation mark.
void AppendHex(std::string& out, const StoreValue& value, size_t prefixWidth) {
  size_t column = prefixWidth;
  for (size_t i = 0; i < value.data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", value.data[i]);
    out += byte;
    column += 2;
    if (i + 1 < value.data.size()) {
      out.push_back(',');
      ++column;
      if (column >= 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

void AppendValue(std::string& out, const StoreValue& value) {
  size_t start = out.size();
  if (value.name.empty())
    out.push_back('@');
  else
    out += "\"" + EscapeStoreString(value.name) + "\"";
  out.push_back('=');
  if (IsPlainString(value)) {
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
    out += "\"" + EscapeStoreString(text) + "\"";
  } else if (value.type == kRegDword && value.data.size() == 4) {
    // The bytes are little-endian: 01 02 00 00 prints as dword:00000201. The top byte is made
    // unsigned before the shift because 0x80 << 24 does not fit a signed int.
    uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                 (static_cast<uint32_t>(value.data[3]) << 24);
    char text[24];
    std::snprintf(text, sizeof text, "dword:%08x", v);
    out += text;
  } else {
    char prefix[24];
    if (value.type == kRegBinary)
      std::snprintf(prefix, sizeof prefix, "hex:");
    else
      std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    out += prefix;
    AppendHex(out, value, out.size() - start);
  }
  out.push_back('\n');
}

}  // namespace

std::string FormatStoreText(const StoreDocument& doc, RegistryRoot root) {
  std::vector<const StoreKey*> order;
  for (const StoreKey& key : doc.keys) order.push_back(&key);
  std::stable_sort(order.begin(), order.end(), [](const StoreKey* a, const StoreKey* b) {
    return LessNoCase(a->path, b->path);
  });
  std::string out = "; Velmo settings store: ";
  out += RootName(root);
  out += "\n";
  for (const StoreKey* key : order) {
    out += "\n[";
    out += RootName(root);
    if (!key->path.empty()) out += "\\" + key->path;
    out += "]\n";
    for (const StoreValue& value : key->values) AppendValue(out, value);
  }
  return out;
}

// ---- parsing ----

namespace {

struct Parser {
  std::string_view text;
  size_t pos = 0;
  int line = 0;
  RegistryRoot root;
  StoreDocument* doc;
  StoreParseError* error;
  StoreKey* current = nullptr;

  // Returns false so that callers can report and leave in one statement. The line is that of the
  // latest NextLine call, so a fault in a wrapped hex list names the continuation line.
  bool Fail(const std::string& reason) {
    if (error != nullptr) {
      error->line = line;
      error->reason = reason;
    }
    return false;
  }

  bool NextLine(std::string_view* out) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    *out = text.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    return true;
  }

  // A quoted string starting at s[0] == '"'; *rest gets what follows the closing quote.
  bool ParseQuoted(std::string_view s, std::string* out, std::string_view* rest) {
    out->clear();
    for (size_t i = 1; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        *rest = s.substr(i + 1);
        return true;
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      // A backslash as the last character leaves the loop here and is reported as an unclosed
      // string.
      if (++i >= s.size()) break;
      switch (s[i]) {
        case '\\':
          out->push_back('\\');
          break;
        case '"':
          out->push_back('"');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'x': {
          int hi = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
          int lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
          if (hi < 0 || lo < 0) return Fail("bad \\x escape in a string");
          out->push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          break;
        }
        default:
          return Fail(std::string("unknown escape \\") + s[i] + " in a string");
      }
    }
    return Fail("string without its closing quote");
  }

  bool ParseKeyHeader(std::string_view s) {
    size_t close = s.rfind(']');
    if (close == std::string_view::npos || !Trim(s.substr(close + 1)).empty())
      return Fail("key header without its closing ]");
    std::string_view path = s.substr(1, close - 1);
    std::string_view rootName = RootName(root);
    // A separator or nothing must follow the root name; otherwise a longer name that merely begins
    // with it would pass.
    if (path.size() < rootName.size() || !SameName(path.substr(0, rootName.size()), rootName) ||
        (path.size() > rootName.size() && path[rootName.size()] != '\\'))
      return Fail("key outside " + std::string(rootName));
    path.remove_prefix(rootName.size());
    std::string normal = NormalizeKeyPath(path);
    if (normal.size() > kMaxKeyPathLength ||
        std::count(normal.begin(), normal.end(), '\\') >= kMaxKeyDepth)
      return Fail("key path too long");
    // A repeated header finds the same key, so its values join the earlier ones. The pointer is
    // renewed after each AddKey here and value lines add no keys, so it stays valid while the list
    // grows.
    current = &doc->AddKey(normal);
    return true;
  }

  // Hex bytes "2c,00,..." possibly continued over several lines by a trailing '\'.
  bool ParseHexList(std::string_view s, std::vector<uint8_t>* out) {
    out->clear();
    for (;;) {
      s = Trim(s);
      bool more = !s.empty() && s.back() == '\\';
      if (more) s.remove_suffix(1);
      size_t i = 0;
      while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size()) break;
        int hi = HexDigit(s[i]);
        int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) return Fail("bad hex byte");
        out->push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        while (i < s.size() && IsBlank(s[i])) ++i;
        // Commas are required only between bytes on the same line. One at the end of a line is
        // accepted, since AppendHex writes one before its continuation mark. An empty list gives
        // empty data.
        if (i < s.size()) {
          if (s[i] != ',') return Fail("hex bytes must be separated by commas");
          ++i;
        }
      }
      if (!more) return true;
      if (!NextLine(&s)) return Fail("hex list continued past the end of the file");
    }
  }

  bool ParseData(std::string_view s, StoreValue* value) {
    s = Trim(s);
    if (!s.empty() && s[0] == '"') {
      std::string text;
      std::string_view rest;
      if (!ParseQuoted(s, &text, &rest)) return false;
      if (!Trim(rest).empty()) return Fail("text after a string value");
      // The terminating NUL is added here: "ab" is stored as 61 62 00, the shape IsPlainString
      // looks for when writing.
      value->type = kRegSz;
      value->data.assign(text.begin(), text.end());
      value->data.push_back(0);
      return true;
    }
    if (s.size() >= 6 && SameName(s.substr(0, 6), "dword:")) {
      std::string_view digits = s.substr(6);
      // At most 8 digits keep v within 32 bits. dword:1f gives 31, stored as 1f 00 00 00.
      if (digits.empty() || digits.size() > 8) return Fail("a dword needs 1 to 8 hex digits");
      uint32_t v = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return Fail("bad hex digit in a dword");
        v = v * 16 + static_cast<uint32_t>(d);
      }
      value->type = kRegDword;
      value->data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
      return true;
    }
    if (s.size() >= 4 && SameName(s.substr(0, 4), "hex:")) {
      value->type = kRegBinary;
      return ParseHexList(s.substr(4), &value->data);
    }
    if (s.size() >= 4 && SameName(s.substr(0, 4), "hex(")) {
      size_t close = s.find("):");
      // The digits start at offset 4, so a close of 5 to 12 means 1 to 8 of them, which fit 32
      // bits; in "hex(7):" close is 5.
      if (close == std::string_view::npos || close == 4 || close > 12)
        return Fail("bad hex(type) value");
      uint32_t type = 0;
      for (char c : s.substr(4, close - 4)) {
        int d = HexDigit(c);
        if (d < 0) return Fail("bad hex digit in a value type");
        type = type * 16 + static_cast<uint32_t>(d);
      }
      value->type = type;
      return ParseHexList(s.substr(close + 2), &value->data);
    }
    return Fail("unknown value form (expected \"text\", dword:, hex: or hex(N):)");
  }

  bool ParseValueLine(std::string_view s) {
    if (current == nullptr) return Fail("value before any key header");
    StoreValue value;
    std::string_view rest;
    if (s[0] == '@') {
      rest = s.substr(1);
    } else if (!ParseQuoted(s, &value.name, &rest)) {
      return false;
    }
    rest = Trim(rest);
    if (rest.empty() || rest[0] != '=') return Fail("value name without =");
    if (!ParseData(rest.substr(1), &value)) return false;
    // Appended without looking for the same name, which saves a scan per value; KeepLastOfEachName
    // settles duplicates at the end.
    current->values.push_back(std::move(value));
    return true;
  }

  bool Run() {
    std::string_view raw;
    while (NextLine(&raw)) {
      std::string_view s = Trim(raw);
      // A UTF-8 byte order mark is dropped from the first line, which would otherwise count as
      // neither a header nor a value.
      if (line == 1 && s.substr(0, 3) == "\xEF\xBB\xBF") s = Trim(s.substr(3));
      if (s.empty() || s[0] == ';') continue;
      if (line == 1 && (s == "REGEDIT4" || s == "Windows Registry Editor Version 5.00")) continue;
      bool ok = s[0] == '['                    ? ParseKeyHeader(s)
                : (s[0] == '"' || s[0] == '@') ? ParseValueLine(s)
                                               : Fail("not a key header or a value");
      if (!ok) return false;
    }
    return true;
  }
};

// A value named twice in one key: the later line counts, in the place of the first.
void KeepLastOfEachName(StoreKey* key) {
  if (key->values.size() < 2) return;
  std::unordered_map<std::string, size_t> first;
  std::vector<StoreValue> kept;
  for (StoreValue& value : key->values) {
    std::string lower(value.name);
    for (char& c : lower) c = LowerAscii(c);
    // The map leads from the lowered name to its index in kept. Lines A=1, b=2, a=3 end as a=3,
    // b=2: the later line brings its own spelling and data but takes the first one's place.
    auto [it, added] = first.emplace(lower, kept.size());
    if (added)
      kept.push_back(std::move(value));
    else
      kept[it->second] = std::move(value);
  }
  key->values = std::move(kept);
}

}  // namespace

bool ParseStoreText(std::string_view text, RegistryRoot root, StoreDocument* doc,
                    StoreParseError* error) {
  doc->keys.clear();
  if (text.find('\0') != std::string_view::npos) {
    size_t at = text.find('\0');
    if (error != nullptr) {
      error->line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
      error->reason = "NUL byte in the file";
    }
    return false;
  }
  Parser parser{text, 0, 0, root, doc, error};
  // Gives even an empty text its root key. After a fault the document can still hold keys read
  // before it, so only a true result means it is complete.
  doc->AddKey("");
  if (!parser.Run()) return false;
  for (StoreKey& key : doc->keys) KeepLastOfEachName(&key);
  return true;
}

}  // namespace velmo
