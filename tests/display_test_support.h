// Shared fixture of the display tests: an isolated settings store and data folders, a
// program context on a virtual clock, and helpers to write display files and read lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/test_env.h"

namespace velmo::test {

class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() {
    auto clock = std::make_unique<VirtualClock>(1000);
    clockPtr = clock.get();
    ctx.UseClock(std::move(clock));
    StartProgramSettings(ctx);
  }
  ~DisplayTest() override { FreeAllModules(ctx.lists); }

  std::filesystem::path SettingsFolder() const { return ctx.folders.settings; }
  std::filesystem::path FileOf(const std::string& name) const {
    return SettingsFolder() / (name + ".VLM");
  }
  // Writes a display file into the settings folder; "\n" in text becomes CRLF.
  void WriteDisplay(const std::string& name, const std::string& text) const {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    WriteFile(FileOf(name), crlf);
  }
  // The non-blank lines of a file, without their CRLF.
  static std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::string text = ReadFile(path), line;
    for (char c : text) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }
  int Count(ModuleType t) const {
    int n = 0;
    for (ModuleRecord* r = ctx.lists.Head(t); r != nullptr; r = r->next.get()) ++n;
    return n;
  }
  // The slot of the record's control named `name`, defining it at a free slot when the
  // module type does not define it (types not built yet define nothing).
  static int ControlSlot(ModuleRecord* r, const char* name, int32_t min, int32_t max, int32_t lo,
                         int32_t hi, int32_t value, int32_t rate, int preferred = -1) {
    for (int s = 0; s < kControlSlotCount; ++s)
      if (r->controls.used[s] && std::strcmp(r->controls.name[s], name) == 0) return s;
    if (preferred >= 0 && !r->controls.used[preferred]) {
      DefineControl(r, preferred, preferred, name, min, max, lo, hi, value, 0, rate, 1);
      return preferred;
    }
    for (int s = kControlSlotCount - 1; s >= 0; --s)
      if (!r->controls.used[s]) {
        DefineControl(r, s, s, name, min, max, lo, hi, value, 0, rate, 1);
        return s;
      }
    return -1;
  }

  IsolatedEnv env;
  Context ctx;
  VirtualClock* clockPtr = nullptr;
};

}  // namespace velmo::test
