// Writes a preset display as the program's own writer lays it out: "Header" with Magic and
// ClearFirst, then module sections in type order (Plane modules as "Plane #N"), each with
// Used, Plane (not for Plane modules), its path keys and its control lines.
#include "preset_display.h"

#include <algorithm>
#include <map>

namespace presets {

namespace {

// Turns a Display into its file text in memory; writing it to disk is left to the caller. The
// array below fixes the section order: DisplayText sorts the modules by their type's position in
// it, which TypeIndex looks up, then builds the text line by line. Paths must already be in stored
// form, so callers run ImagePath and its siblings while they build the modules.
const char* const kTypeOrder[] = {"Bitmap", "Stain", "Pattern",   "Vortex",   "Bezier",
                                  "Cyclic", "Line",  "Squiggle",  "Whip",     "Star",
                                  "Audio",  "Flow",  "Plug-In",   "Symmetry", "Tile",
                                  "Warp",   "Plane", "Sequencer", "Random"};

// Compares exactly, case included. An unknown type gives -1 and so sorts before "Bitmap" instead
// of being dropped.
int TypeIndex(const std::string& type) {
  for (int i = 0; i < static_cast<int>(std::size(kTypeOrder)); ++i)
    if (type == kTypeOrder[i]) return i;
  return -1;
}

void Line(std::string& out, const std::string& text) {
  out += text + "\r\n";
}

std::string Fields(const std::vector<int>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) text += (i ? " " : "") + std::to_string(fields[i]);
  return text;
}

std::string Stored(char token, const std::string& file) {
  return std::string(1, token) + "\\" + file;
}

}  // namespace

std::string ImagePath(const std::string& file) {
  return Stored('\x80', file);
}
std::string PalettePath(const std::string& file) {
  return Stored('\x81', file);
}
std::string WarpPath(const std::string& file) {
  return Stored('\x83', file);
}
std::string BlendPath(const std::string& file) {
  return Stored('\x84', file);
}

std::string DisplayText(const Display& display) {
  std::string out;
  Line(out, "[Header]");
  Line(out, "Magic=1761624576");
  Line(out, "ClearFirst=" + std::to_string(display.clearFirst));
  // A display with sequence entries is written as this section alone: the early return leaves out
  // its modules.
  if (!display.sequence.empty()) {
    Line(out, "[Sequencer]");
    Line(out, "Used=1");
    Line(out, "Plane=0");
    Line(out, "SeqItems=" + std::to_string(display.sequence.size()));
    Line(out, "OrderedPlay=" + std::to_string(display.orderedPlay));
    for (size_t i = 0; i < display.sequence.size(); ++i) {
      const SequenceItem& item = display.sequence[i];
      Line(out, std::to_string(i) + "=" + item.display);
      Line(out, std::to_string(i) + "A=" + std::to_string(item.seconds) + " " +
                    std::to_string(item.clearFirst));
    }
    return out;
  }
  std::vector<const Module*> ordered;
  for (const Module& m : display.modules) ordered.push_back(&m);
  // The sort must be stable: modules of one type keep their listed order, which decides their
  // instance numbers below. Sorting pointers leaves the caller's display unchanged.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Module* a, const Module* b) {
    return TypeIndex(a->type) < TypeIndex(b->type);
  });
  std::map<std::string, int> instances;
  for (const Module* m : ordered) {
    // Counts the earlier modules of this type: the first Stain is headed "[Stain]", the second
    // "[Stain1]". Plane sections go by plane number instead, so plane 0 is "[Plane #1]".
    const int k = instances[m->type]++;
    if (m->type == "Plane")
      Line(out, "[Plane #" + std::to_string(m->plane + 1) + "]");
    else
      Line(out, "[" + m->type + (k == 0 ? "" : std::to_string(k)) + "]");
    Line(out, "Used=1");
    if (m->type != "Plane") Line(out, "Plane=" + std::to_string(m->plane));
    for (const auto& [key, path] : m->paths) Line(out, key + "=" + path);
    for (const Control& c : m->controls) Line(out, c.name + "=" + Fields(c.fields));
  }
  return out;
}

}  // namespace presets
