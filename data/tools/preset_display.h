// A display file as the presets write it: profile text with CRLF line ends, "Header" first,
// then one section per module in type order and instance order, paths in the stored form
// (a folder token byte, then the file name after a backslash).
#pragma once

#include <string>
#include <vector>

namespace presets {

// One control line: the name and one to five integers (source, value, lo, hi, rate); the
// fields left out keep the control's defaults when the display is read.
struct Control {
  std::string name;
  std::vector<int> fields;
};

struct Module {
  std::string type;  // "Bitmap", "Stain", ... "Random"
  int plane = 0;
  std::vector<std::pair<std::string, std::string>> paths;  // key, stored path
  std::vector<Control> controls;
};

struct SequenceItem {
  std::string display;
  int seconds = 16;
  int clearFirst = 1;
};

struct Display {
  std::string name;
  int clearFirst = 0;
  std::vector<Module> modules;         // Plane modules are named by their plane
  std::vector<SequenceItem> sequence;  // a sequencer display when not empty
  int orderedPlay = 1;
};

// Stored paths: the folder's token byte, a backslash and the file name.
std::string ImagePath(const std::string& file);
std::string PalettePath(const std::string& file);
std::string WarpPath(const std::string& file);
std::string BlendPath(const std::string& file);

// The whole file text of the display.
std::string DisplayText(const Display& display);

}  // namespace presets
