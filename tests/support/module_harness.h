// Runs one module on its own: a fresh program context on a virtual clock with plane surfaces
// of a chosen size, the module made by the factory, its controls set by name, then
// Allocate, Initialize and any number of Draw calls, one per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "displays/context.h"
#include "engine/module_record.h"
#include "platform/gfx/surface.h"

namespace velmo::test {

// The slot of the control shown as `name` in the record's control table, or -1 when it has
// none.
int ControlSlot(const ModuleRecord* record, const std::string& name);
// Fixes the control shown as `name` at `value` (source Set); fails the test when there is none.
void SetControl(ModuleRecord* record, const std::string& name, int32_t value);
// The value of the control shown as `name`; fails the test (and answers 0) when there is none.
int32_t ControlValueOf(const ModuleRecord* record, const std::string& name);

// The number of pixels that are not 0 (black).
int CountLit(const std::vector<uint8_t>& pixels);
int CountLit(const gfx::Surface& plane);

class ModuleHarness {
 public:
  ModuleHarness(ModuleType type, int32_t width, int32_t height, uint32_t seed = 1);
  ~ModuleHarness();
  ModuleHarness(const ModuleHarness&) = delete;
  ModuleHarness& operator=(const ModuleHarness&) = delete;

  // Sets a control's value (source Set) by its name; fails the test when there is none.
  void Set(const std::string& control, int32_t value);
  // Allocate, then Initialize.
  void Start();
  // Draws `count` frames, `frameMs` milliseconds of virtual time apart; returns the last
  // Draw result.
  int32_t Frames(int count, uint32_t frameMs = 20);

  Context& ctx() { return ctx_; }
  ModuleRecord* record() { return record_; }
  const gfx::Surface& plane() { return ctx_.output.planeSurface[0].surface(); }
  std::vector<uint8_t> Pixels();

 private:
  Context ctx_;
  ModuleRecord* record_ = nullptr;
  bool started_ = false;
};

// Writes an 8-bit plane as a PNG through a fixed colourful palette (index 0 black), when the
// environment variable VELMO_TEST_PICTURES names a folder; does nothing otherwise.
void DumpPlanePng(const gfx::Surface& plane, const std::string& name);

// An RGB picture read from a PNG file: width x height pixels of 0x00RRGGBB, rows from the top.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Reads any PNG (palette, grey or colour, with or without alpha; alpha is dropped). Returns an
// empty picture when the file cannot be read.
RgbPicture ReadPngPicture(const std::string& path);

}  // namespace velmo::test
