// SaveDisplay and WriteModuleSection: the module lists into a display file.
//
// The new file is built in memory from nothing (so nothing of an older display survives)
// section by section, so the order of the sections is the order of the writes: Header, then
// the modules in type and list order, a plane's "PlaneCol" section just before its Plane
// section. It then replaces the old file in one atomic write.
#include <strings.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_file_parts.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace velmo {

namespace {

// Turns the module lists into display text and writes it out. SaveDisplay walks every list and
// hands each record to WriteModuleSectionTo, which collects the section's lines, paths first and
// controls after, and puts them into the ProfileFile it was given. What a default or an empty
// field already says is not written: unchanged controls, empty paths and unused planes leave
// nothing behind. WriteModuleSection uses the same section writer to change one module inside a
// file loaded from disk.
constexpr int kHeaderAttempts = 5;
constexpr long kHeaderRetryNs = 20L * 1000 * 1000;

void SetHeaderKey(ProfileFile& file, const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  file.SetKey("Header", key, text);
}

// The file gets five tries 20 ms apart; after that the save gives up with a warning.
bool SaveWithRetries(Context& ctx, const ProfileFile& file, const std::string& path) {
  for (int attempt = 0; attempt < kHeaderAttempts; ++attempt) {
    if (attempt > 0) {
      // The pause comes only before a repeat, so a save that fails all five times waits 4 x 20 =
      // 80 ms in total, and one that works at once does not wait.
      timespec pause{0, kHeaderRetryNs};
      nanosleep(&pause, nullptr);
    }
    if (file.Save(path)) return true;
  }
  ctx.displays.lastError = path + ": could not be written";
  std::fprintf(stderr, "\avelmo: %s\n", ctx.displays.lastError.c_str());
  return false;
}

// The stored form of a record path: tokens for the data folders, '\' separators.
std::string StoredPath(const Context& ctx, const char* path) {
  char copy[kPathSize];
  // strnlen stops at kPathSize, so a path field filled to its end without a null is not read past.
  CopyText(copy, std::string_view(path, strnlen(path, kPathSize)));
  TokenizePath(ctx, copy, sizeof copy);
  ToStoredSeparators(copy);
  return copy;
}

// An empty path gives no line at all, rather than a key with nothing after the equals sign.
void AddPathLine(std::vector<std::string>& lines, const char* key, const std::string& stored) {
  if (!stored.empty()) lines.push_back(std::string(key) + "=" + stored);
}

void AddSequenceLines(const Context& ctx, std::vector<std::string>& lines) {
  const Sequence& seq = ctx.displays.sequence;
  if (seq.Count() == 0) return;
  char line[kItemNameSize + 64];
  std::snprintf(line, sizeof line, "SeqItems=%lu", static_cast<unsigned long>(seq.Count()));
  lines.push_back(line);
  std::snprintf(line, sizeof line, "OrderedPlay=%ld", static_cast<long>(seq.orderedPlay));
  lines.push_back(line);
  for (uint32_t i = 0; i < seq.Count(); ++i) {
    const SequenceItem& item = seq.items[i];
    std::snprintf(line, sizeof line, "%lu=%s", static_cast<unsigned long>(i),
                  std::string(FieldText(item.displayName)).c_str());
    lines.push_back(line);
    // Going through uint32_t first keeps the number to 32 bits: -1 seconds is written as
    // 4294967295, even where long is 64 bits wide.
    std::snprintf(line, sizeof line, "%luA=%lu %lu", static_cast<unsigned long>(i),
                  static_cast<unsigned long>(static_cast<uint32_t>(item.seconds)),
                  static_cast<unsigned long>(static_cast<uint32_t>(item.clearFirst)));
    lines.push_back(line);
  }
}

void AddControlLines(const ModuleRecord& m, std::vector<std::string>& lines) {
  const ControlTable& c = m.controls;
  for (int s = 0; s < kControlSlotCount; ++s) {
    if (!c.used[s]) continue;
    // A slot is left out only when all five fields match their defaults. One changed field writes
    // all five: raising hi alone from 100 to 200 still stores source, value, lo, hi and rate, in
    // that order.
    if (c.source[s] == c.defaultSource[s] && c.value[s] == c.defaultValue[s] &&
        c.lo[s] == c.defaultLo[s] && c.hi[s] == c.defaultHi[s] && c.rate[s] == c.defaultRate[s])
      continue;
    // Five ints of at most 11 characters, four spaces and the equals sign need 60 of the 80
    // characters kept beyond the name.
    char line[kNameSize + 80];
    std::snprintf(line, sizeof line, "%s=%d %d %d %d %d", std::string(FieldText(c.name[s])).c_str(),
                  c.source[s], c.value[s], c.lo[s], c.hi[s], c.rate[s]);
    lines.push_back(line);
  }
}

// The range test must come first, since planeInUse is read here for planes 0 to 2 only; a larger
// number counts as unused.
bool PlaneIsUsed(const Context& ctx, uint32_t plane) {
  return plane < 3 && ctx.planeInUse[plane] != 0;
}

}  // namespace

void WriteModuleSectionTo(const Context& ctx, const ModuleRecord& m, ProfileFile& file) {
  const ModuleType t = m.type;
  if (t == ModuleType::Plane && !PlaneIsUsed(ctx, m.plane)) return;
  std::vector<std::string> lines{"Used=1"};
  if (t != ModuleType::Plane)
    lines.push_back("Plane=" + std::to_string(static_cast<unsigned long>(m.plane)));
  // The sequencer is told by its record name, not its type, and its section holds the sequence in
  // place of paths and controls.
  if (std::strcmp(m.name, "Sequencer") == 0) {
    AddSequenceLines(ctx, lines);
  } else {
    if (t == ModuleType::Plane) {
      AddPathLine(lines, "PalettePath", StoredPath(ctx, m.palettePath));
      if (m.controls.value[0] == 1) WriteCustomPaletteTo(ctx, file, static_cast<int>(m.plane));
    }
    if (t == ModuleType::Bitmap || t == ModuleType::Stain || t == ModuleType::Pattern)
      AddPathLine(lines, "Alpha", StoredPath(ctx, m.alphaPath));
    if (t == ModuleType::Bitmap) AddPathLine(lines, "BitmapPath", StoredPath(ctx, m.bitmapPath));
    if (t == ModuleType::Warp) AddPathLine(lines, "Warp", StoredPath(ctx, m.warpPath));
    if (t == ModuleType::PlugIn)
      AddPathLine(lines, "PluginPath", std::string(FieldText(m.pluginPath)));
    AddControlLines(m, lines);
  }
  file.ReplaceSection(m.name, lines);
}

// Changes one module in an existing file: the other sections stay as Load read them. For an unused
// plane no section changes, but the file is still saved.
void WriteModuleSection(Context& ctx, const ModuleRecord& module, const std::string& path) {
  ProfileFile file;
  file.Load(path);
  WriteModuleSectionTo(ctx, module, file);
  file.Save(path);
}

// The name must be a writable buffer: it is sanitized in place, so afterwards the caller holds the
// name the file was given.
int32_t SaveDisplay(Context& ctx, char* name, const char* folder) {
  SanitizeDisplayName(name);
  std::string dir = folder;
  // One trailing separator is dropped, so "shows/" and "shows" lead to the same path and compare
  // alike below; a lone "/" is kept.
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\') && dir.size() > 1) dir.pop_back();
  const std::string path = dir + "/" + name + ".VLM";
  ctx.displays.lastError.clear();
  ProfileFile file;
  SetHeaderKey(file, "Magic", kDisplayMagic);
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    for (const ModuleRecord* r = ctx.lists.heads[t].get(); r != nullptr; r = r->next.get())
      WriteModuleSectionTo(ctx, *r, file);
  SetHeaderKey(file, "ClearFirst", ctx.clearFirst);
  bool saved = SaveWithRetries(ctx, file, path);
  // Saving into the settings folder, compared without regard to case, also makes the display the
  // active one; CaptureDisplay has to undo this.
  if (strcasecmp(dir.c_str(), ctx.folders.settings) == 0) WriteActiveDisplay(ctx, name);
  return saved ? 1 : 0;
}

int32_t SaveDisplayToSettings(Context& ctx, char* name) {
  return SaveDisplay(ctx, name, ctx.folders.settings);
}

}  // namespace velmo
