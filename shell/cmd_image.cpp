// velmo image info FILE: what the loader makes of a picture (size, bits, compression, colours)
// or why it cannot be read. velmo image grey FILE OUT.bmp [--mirror]: the 8-bit grey raster
// that grey-image loading makes of it, written as a BMP file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "displays/context.h"
#include "platform/bmp.h"
#include "raster/image_files.h"
#include "raster/import_filters.h"
#include "raster/raster_helpers.h"
#include "shell/commands.h"

namespace velmo {

namespace {

// Reports on a picture or converts it, taking one of two ways to the pixels. Info sends names with
// a BMP extension, and files for which no import filter is found, through the BMP reader, and the
// rest through the filter; both ways end in PrintLoaded. Grey reads the picture once just to learn
// whether it can be read, then has the grey loader make the raster that is written out. Failures
// travel back as the exit status from Fail.
const char* CompressionName(uint32_t c, bool os2) {
  switch (c) {
    case kBiRgb:
      return "none";
    case kBiRle8:
      return "RLE8";
    case kBiRle4:
      return "RLE4";
    case kBiBitfields:
      return os2 ? "Huffman 1D" : "bit fields";
    case 4:
      return os2 ? "RLE24" : "JPEG";
    case 5:
      return "PNG";
    case 6:
      return "alpha bit fields";
    default:
      return "unknown";
  }
}

// The order of the tests matters: 12 bytes is settled by size alone, and the OS/2 flag comes
// before the switch, so a flagged 40-byte header reads "OS/2 2.x, 40 bytes" and not "Windows, 40
// bytes".
std::string HeaderKind(const BmpInfo& info) {
  if (info.headerSize == 12) return "OS/2 1.x, 12 bytes";
  std::string n = std::to_string(info.headerSize) + " bytes";
  if (info.os2) return "OS/2 2.x, " + n;
  switch (info.headerSize) {
    case 40:
      return "Windows, 40 bytes";
    case 52:
      return "Windows, 52 bytes (RGB masks)";
    case 56:
      return "Windows, 56 bytes (RGBA masks)";
    case 108:
      return "Windows, 108 bytes (version 4)";
    case 124:
      return "Windows, 124 bytes (version 5)";
    default:
      return n;
  }
}

bool IsBmpName(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bmp" || ext == ".dib" || ext == ".rle";
}

void PrintLoaded(const Dib& dib) {
  std::printf("size: %d x %d\n", dib.width(), dib.rows());
  std::printf("rows: %s\n", dib.topDown() ? "top-down" : "bottom-up");
  std::printf("loaded bits: %d\n", dib.bitCount());
  if (const uint32_t* m = dib.masks())
    std::printf("masks: red 0x%08X green 0x%08X blue 0x%08X\n", m[0], m[1], m[2]);
  std::printf("colour table: %d entries\n", dib.colorEntries());
}

int Info(const std::string& path) {
  std::string error;
  if (!FileExists(path.c_str()))
    return Fail(1, path + ": cannot be read: " +
                       (std::filesystem::is_directory(path) ? "a folder" : "no such file"));
  std::printf("file: %s\n", path.c_str());
  char filter[kFilterPathSize];
  // For a BMP name the search is skipped and filter stays unset; only the import path below,
  // reached after a successful search, prints it.
  if (IsBmpName(path) || !FindImportFilter(path.c_str(), filter)) {
    BmpInfo info;
    ReadBmpFile(path.c_str(), &info, &error);
    DibPtr dib = ReadPictureFile(path.c_str(), &error);
    // Header facts are printed before the load result is looked at, so a BMP that cannot be
    // decoded still shows its format and compression.
    if (info.headerSize != 0) std::printf("format: BMP (header %s)\n", HeaderKind(info).c_str());
    if (info.width != 0)
      std::printf("stored: %d x %d, %d bits, compression %s, %d colours\n", info.width, info.height,
                  info.bitCount, CompressionName(info.compression, info.os2), info.colours);
    std::fflush(stdout);
    if (!dib) return Fail(1, path + ": cannot be read: " + error);
    PrintLoaded(*dib);
    return 0;
  }
  DibPtr dib = ImportGraphicFile(path.c_str(), &error);
  std::printf("format: %s (import filter)\n", filter);
  std::fflush(stdout);
  if (!dib) return Fail(1, path + ": cannot be read: " + error);
  PrintLoaded(*dib);
  // Ownership passes to the release call here, so it has to come after the last use of dib.
  ReleaseImportedDib(std::move(dib));
  return 0;
}

int Grey(const std::string& path, const std::string& out, bool mirror) {
  std::string error;
  DibPtr probe = ReadPictureFile(path.c_str(), &error);
  Context ctx;
  DibPtr grey = LoadGreyImage(ctx, path.c_str(), mirror);
  if (!grey) return Fail(1, "cannot make a grey raster");
  if (!WriteDibFile(out.c_str(), *grey)) return Fail(1, out + ": cannot be written");
  // The grey loader yields a raster even for an unreadable picture, so only the probe reveals the
  // failure. By now the output file exists, yet the status is 1.
  if (!probe)
    return Fail(1, path + ": cannot be read: " + error + "; wrote the black 20 x 20 fallback");
  // One entry whose red differs from its index is enough to clear this: red 200 at entry 10 means
  // the pixels are reported as colour indices.
  bool ramp = true;
  for (int i = 0; i < 256; ++i) ramp = ramp && grey->colorTable()[i].red == i;
  std::printf("%s: %d x %d, 8 bits, %s\n", out.c_str(), grey->width(), grey->rows(),
              ramp ? "grey levels" : "the picture's colour indices");
  return 0;
}

// Uses the overload that reports through ec instead of throwing; on an error the path stays as
// typed.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

}  // namespace

int RunImageCommand(const Args& args) {
  if (args.size() == 2 && args[0] == "info") return Info(Absolute(args[1]));
  if ((args.size() == 3 || args.size() == 4) && args[0] == "grey") {
    // The option counts only in last place: "grey --mirror a.bmp b.bmp" is refused with b.bmp as
    // the unknown option.
    bool mirror = args.size() == 4 && args[3] == "--mirror";
    if (args.size() == 4 && !mirror) return Fail(2, "unknown option " + args[3]);
    return Grey(Absolute(args[1]), args[2], mirror);
  }
  return Fail(2, "usage: velmo image info FILE | velmo image grey FILE OUT.bmp [--mirror]");
}

}  // namespace velmo
