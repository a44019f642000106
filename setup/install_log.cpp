// Reading, merging and writing the install log.
#include "setup/install_log.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velmo::setup {

namespace fs = std::filesystem;

namespace {

// Keeps the list of things setup made, in memory as LogEntry records and on disk as TAB-separated
// lines. Load splits a line at its TABs first and unescapes the fields afterwards; Save escapes
// them, so a TAB or newline inside a path cannot break the format. Add decides which record
// survives when the same thing is recorded twice, and MergeOlder builds on that rule by replaying
// entries through it.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// A field with its backslashes, TABs, newlines and carriage returns escaped.
std::string EscapeField(const std::string& f) {
  std::string out;
  for (char c : f) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string UnescapeField(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    // Decodes from left to right in one pass, so an escaped backslash followed by the letter t
    // stays a backslash and a t and does not turn into a TAB. A lone backslash at the end is kept.
    if (f[i] != '\\' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    const char c = f[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Entries of these kinds name one thing by their first field: a new record replaces the old.
bool ReplacesByPath(const std::string& kind) {
  return kind == "file" || kind == "link";
}

}  // namespace

std::string ContentHash(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  uint64_t h = 14695981039346656037ull;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    // The last read usually comes up short and sets the end-of-file state, but gcount still tells
    // how many bytes arrived. An empty file hashes to the starting value, cbf29ce484222325.
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[i]);
      h *= 1099511628211ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

bool InstallLog::Load(const fs::path& file) {
  entries_.clear();
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // EscapeField writes a carriage return inside a field as an escape, so a raw one here can only
    // be part of the line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts = SplitTabs(line);
    for (std::string& part : parts) part = UnescapeField(part);
    LogEntry e{parts[0], std::vector<std::string>(parts.begin() + 1, parts.end())};
    // A kind without fields is dropped, the same rule Add keeps.
    if (!e.fields.empty()) entries_.push_back(std::move(e));
  }
  return true;
}

bool InstallLog::Save(const fs::path& file, std::string* error) const {
  std::ostringstream text;
  text << "# Velmo install log: what setup made, for velmo-uninstall\n";
  for (const LogEntry& e : entries_) {
    text << e.kind;
    for (const std::string& f : e.fields) text << '\t' << EscapeField(f);
    text << '\n';
  }
  const fs::path temp = file.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.flush();
    if (!out) {
      *error = temp.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    *error = file.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// The pointer leads into entries_, so a later Add, Load or MergeOlder can make it invalid.
const LogEntry* InstallLog::Find(const std::string& kind, const std::string& first) const {
  for (const LogEntry& e : entries_)
    if (e.kind == kind && !e.fields.empty() && e.fields[0] == first) return &e;
  return nullptr;
}

bool InstallLog::Has(const std::string& kind, const std::string& first) const {
  return Find(kind, first) != nullptr;
}

void InstallLog::Add(const std::string& kind, std::vector<std::string> fields) {
  if (fields.empty()) return;
  for (LogEntry& e : entries_) {
    if (e.kind != kind || e.fields.empty() || e.fields[0] != fields[0]) continue;
    if (ReplacesByPath(kind)) {
      e.fields = std::move(fields);
      return;
    }
    // Other kinds may repeat their first field: two "store" entries with the same root but
    // different keys both stay, and only an exact repeat is dropped.
    if (kind == "xsmode" || e.fields == fields) return;  // the first record stays
  }
  entries_.push_back(LogEntry{kind, std::move(fields)});
}

void InstallLog::MergeOlder(const InstallLog& older) {
  // Starting from the older entries makes them the earlier records: their "xsmode" values win,
  // while this log's "file" hashes replace theirs.
  InstallLog merged = older;
  for (const LogEntry& e : entries_) merged.Add(e.kind, e.fields);
  entries_ = std::move(merged.entries_);
}

}  // namespace velmo::setup
