// The single-module harness and the picture dump used to look at what modules draw.
#include "support/module_harness.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/surface.h"

namespace velmo::test {

// Drives one module through clamping, allocation, initialization and drawing in a context with a
// fixed clock start and random seed, and turns the result into lit counts, byte vectors or PNG
// pictures. The constructor prepares the context and adds the record. Set only edits the record's
// control table, so it belongs before Start, which clamps the values; Frames needs Start to have
// run. The PNG writer and reader do not depend on the harness and work on plain surfaces and
// paths.
ModuleHarness::ModuleHarness(ModuleType type, int32_t width, int32_t height, uint32_t seed) {
  ctx_.UseClock(std::make_unique<VirtualClock>(1000));
  ctx_.random.Seed(seed);
  OutputState& out = ctx_.output;
  out.width = width;
  out.height = height;
  out.stride = gfx::DibStride(width, 8);
  for (int p = 0; p < kPlaneCount; ++p) out.planeSurface[p] = gfx::Bitmap(width, height, 8, true);
  out.open = true;
  record_ = AddModule(ctx_, type);
}

ModuleHarness::~ModuleHarness() {
  // The module's own free undoes allocate, so it runs only after Start, and before the lists give
  // up the record it works on.
  if (started_) record_->ops.free(record_);
  FreeAllModules(ctx_.lists);
}

int ControlSlot(const ModuleRecord* record, const std::string& name) {
  const ControlTable& c = record->controls;
  // Unused slots are skipped before their name is compared; when two used slots share a name, the
  // lowest one wins.
  for (int s = 0; s < kControlSlotCount; ++s)
    if (c.used[s] && name == c.name[s]) return s;
  return -1;
}

void SetControl(ModuleRecord* record, const std::string& name, int32_t value) {
  const int s = ControlSlot(record, name);
  if (s < 0) {
    ADD_FAILURE() << record->name << " has no control named \"" << name << "\"";
    return;
  }
  record->controls.source[s] = kSourceSet;
  // The value is stored as given, without a range check; ModuleHarness::Start clamps it if it was
  // set before.
  record->controls.value[s] = value;
}

int32_t ControlValueOf(const ModuleRecord* record, const std::string& name) {
  const int s = ControlSlot(record, name);
  if (s < 0) {
    ADD_FAILURE() << record->name << " has no control named \"" << name << "\"";
    // ADD_FAILURE records the failure without leaving the function, so the test goes on with this
    // 0.
    return 0;
  }
  return record->controls.value[s];
}

int CountLit(const std::vector<uint8_t>& pixels) {
  int lit = 0;
  for (uint8_t v : pixels) lit += v != 0;
  return lit;
}

int CountLit(const gfx::Surface& plane) {
  int lit = 0;
  // Stops at the width in each row, so bytes between the width and the stride are not counted.
  for (int32_t y = 0; y < plane.height; ++y)
    for (int32_t x = 0; x < plane.width; ++x) lit += plane.Row(y)[x] != 0;
  return lit;
}

void ModuleHarness::Set(const std::string& control, int32_t value) {
  SetControl(record_, control, value);
}

void ModuleHarness::Start() {
  // Clamping comes first, so allocate and initialize already see the final control values.
  ClampControls(record_);
  record_->ops.allocate(record_);
  record_->ops.initialize(record_);
  started_ = true;
}

int32_t ModuleHarness::Frames(int count, uint32_t frameMs) {
  int32_t result = 0;
  // Time moves on after each draw: Frames(3, 20) draws at +0, +20 and +40 ms and leaves the clock
  // at +60. A count of 0 draws nothing and returns 0.
  for (int i = 0; i < count; ++i) {
    result = record_->ops.draw(record_);
    ctx_.ticks->Sleep(frameMs);
  }
  return result;
}

std::vector<uint8_t> ModuleHarness::Pixels() {
  const gfx::Surface& s = plane();
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < s.height; ++y) pixels.insert(pixels.end(), s.Row(y), s.Row(y) + s.width);
  return pixels;
}

namespace {

// A bright hue wheel over the 235 drawing colours.
void PaletteColour(int index, png_color* c) {
  if (index == 0) {
    *c = png_color{0, 0, 0};
    return;
  }
  // Index 59 gives h = 1.5, so sector 1 with f = 0.5: r = 0.5, g = 1, b = 0, stored as 155, 255,
  // 55. Index 236 wraps round to hue 0. The base of 55 keeps the other indices apart from the
  // black of index 0.
  const double h = std::fmod(index * 6.0 / 236.0, 6.0);
  const double f = h - std::floor(h);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = 1, g = f;
      break;
    case 1:
      r = 1 - f, g = 1;
      break;
    case 2:
      g = 1, b = f;
      break;
    case 3:
      g = 1 - f, b = 1;
      break;
    case 4:
      r = f, b = 1;
      break;
    default:
      r = 1, b = 1 - f;
      break;
  }
  *c = png_color{static_cast<png_byte>(55 + 200 * r), static_cast<png_byte>(55 + 200 * g),
                 static_cast<png_byte>(55 + 200 * b)};
}

}  // namespace

void DumpPlanePng(const gfx::Surface& plane, const std::string& name) {
  const char* folder = std::getenv("VELMO_TEST_PICTURES");
  if (folder == nullptr || *folder == 0 || plane.Empty()) return;
  const std::string path = std::string(folder) + "/" + name + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failed write still releases its structs and
  // closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, plane.width, plane.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) PaletteColour(i, &palette[i]);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int32_t y = 0; y < plane.height; ++y) png_write_row(png, plane.Row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

namespace {

// Decodes from an open file; errors unwind to the setjmp here and give an empty picture.
RgbPicture ReadPngFrom(FILE* f) {
  RgbPicture picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    // The file is left open on this path too, because ReadPngPicture closes it in either case.
    png_destroy_read_struct(&png, &info, nullptr);
    return RgbPicture{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // These conversions bring each input format to three 8-bit samples a pixel, which the loop below
  // relies on. png_read_update_info has to follow them, so that the row size describes the
  // converted rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const int32_t w = static_cast<int32_t>(png_get_image_width(png, info));
  const int32_t h = static_cast<int32_t>(png_get_image_height(png, info));
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  picture.width = w;
  picture.height = h;
  picture.pixels.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int32_t x = 0; x < w; ++x)
      picture.pixels[static_cast<size_t>(y) * w + x] =
          (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

}  // namespace

RgbPicture ReadPngPicture(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return RgbPicture{};
  RgbPicture picture = ReadPngFrom(f);
  std::fclose(f);
  return picture;
}

}  // namespace velmo::test
