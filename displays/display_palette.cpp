// Custom palettes in display files: 708 bytes of red, green, blue in entry order, spread over
// the structure values "Custom0".."Custom23" (30 bytes each, 18 in the last).
#include <cstdio>
#include <cstring>

#include "displays/context.h"
#include "displays/display_file.h"
#include "platform/profile.h"
#include "raster/palette.h"

namespace velmo {

namespace {

// Moves a plane's 236 colours between the palettes and 24 profile values, going through one flat
// buffer of 708 bytes in both directions. CustomKey names each slice of that buffer and KeyBytes
// gives its length, so reader and writer cut it alike. The versions that take a path wrap the
// in-memory ones in a file load and, for writing, a save.
constexpr int kCustomKeys = 24;
constexpr int kBytesPerKey = 30;
constexpr int kCustomBytes = kPaletteEntries * 3;  // 708
static_assert((kCustomKeys - 1) * kBytesPerKey + 18 == kCustomBytes);

const char* PlaneColSection(int plane) {
  // Relies on the three section names being neighbours in the table; callers check that plane is
  // 0..2 first.
  return kModuleNameTable[kNamePlaneCol1 + plane];
}

int KeyBytes(int k) {
  // Keys 0 to 22 hold 30 bytes each, 690 in all, which leaves 708 - 690 = 18 for key 23.
  return k < kCustomKeys - 1 ? kBytesPerKey : kCustomBytes - kBytesPerKey * (kCustomKeys - 1);
}

void CustomKey(char (&key)[16], int k) {
  std::snprintf(key, sizeof key, "%s%lu", "Custom", static_cast<unsigned long>(k));
}

}  // namespace

int32_t ReadCustomPaletteFrom(Context& ctx, const ProfileFile& file, int plane) {
  if (plane < 0 || plane > 2) return 0;
  uint8_t rgb[kCustomBytes];
  for (int k = 0; k < kCustomKeys; ++k) {
    char key[16];
    CustomKey(key, k);
    // The whole buffer is filled before a palette is touched, so a bad key halfway through leaves
    // both palettes unchanged.
    if (!file.GetStruct(PlaneColSection(plane), key, rgb + k * kBytesPerKey,
                        static_cast<uint32_t>(KeyBytes(k))))
      return 0;
  }
  PlanePalettes& p = ctx.palette.planes[plane];
  for (int i = 0; i < kPaletteEntries; ++i) {
    // A full key holds ten entries, so entry 10 starts at byte 30, the first byte of "Custom1".
    PaletteEntry e{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 1};
    p.display[i] = e;
    p.custom[i] = e;
  }
  return 1;
}

int32_t ReadCustomPalette(Context& ctx, const std::string& path, int plane) {
  ProfileFile file;
  file.Load(path);
  return ReadCustomPaletteFrom(ctx, file, plane);
}

void WriteCustomPaletteTo(const Context& ctx, ProfileFile& file, int plane) {
  if (plane < 0 || plane > 2) return;
  const PlanePalette& display = ctx.palette.planes[plane].display;
  uint8_t rgb[kCustomBytes];
  for (int i = 0; i < kPaletteEntries; ++i) {
    rgb[3 * i] = display[i].red;
    rgb[3 * i + 1] = display[i].green;
    rgb[3 * i + 2] = display[i].blue;
  }
  for (int k = 0; k < kCustomKeys; ++k) {
    char key[16];
    CustomKey(key, k);
    file.SetKey(PlaneColSection(plane), key,
                EncodeProfileStruct(rgb + k * kBytesPerKey, static_cast<uint32_t>(KeyBytes(k))));
  }
}

int32_t WriteCustomPalette(Context& ctx, const std::string& path, int plane) {
  // Checked here too, because WriteCustomPaletteTo returns silently and the save would then report
  // success.
  if (plane < 0 || plane > 2) return 0;
  ProfileFile file;
  // Loaded first so that the save keeps the file's other sections.
  file.Load(path);
  WriteCustomPaletteTo(ctx, file, plane);
  return file.Save(path) ? 1 : 0;
}

}  // namespace velmo
