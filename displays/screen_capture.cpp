// Screen and wallpaper captures from the output's frame memory, written with the BMP writer.
#include "displays/screen_capture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "displays/context.h"
#include "displays/registry_settings.h"
#include "platform/bmp.h"
#include "platform/output_device.h"
#include "platform/text.h"

// Turns the output's frame memory into numbered BMP files. CaptureScreen and CaptureWallpaper both
// choose a folder, take the file number from a counter in CaptureState and hand the device's
// frame, with the first plane's display palette, to CaptureToBmp. Each counter is seeded from the
// files already present and moves on only after a successful write, so a failed capture leaves its
// number to the next one. The wallpaper path then gives the file to SetWallpaper, which runs
// gsettings as child processes and waits for them.
extern char** environ;

namespace velmo {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Pads the number to at least four digits: 7 with "VLM-" gives VLM-0007.BMP, while 12345 keeps its
// five digits.
std::string NumberedFile(const std::string& folder, const char* prefix, uint32_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%.4lu.BMP", prefix, static_cast<unsigned long>(n));
  return (fs::path(folder) / name).string();
}

// The capture folder: "Capture", else "VelmoDir" followed by "Screen Shots" (then stored).
std::string CaptureFolder(Context& ctx) {
  char folder[kPathSize];
  // An empty stored value counts as no setting, so the folder is then derived from "VelmoDir".
  if (ReadTextSetting(ctx, "Capture", folder, sizeof folder) && folder[0] != '\0') return folder;
  char install[kPathSize];
  ReadTextSetting(ctx, "VelmoDir", install, sizeof install);
  const std::string made = (fs::path(install) / "Screen Shots").string();
  WriteTextSetting(ctx, "Capture", made.c_str());
  return made;
}

// The wallpaper folder, the program's folder ("VelmoDir").
std::string WallpaperFolder(Context& ctx) {
  char install[kPathSize];
  if (ReadTextSetting(ctx, "VelmoDir", install, sizeof install) && install[0] != '\0')
    return install;
  return ctx.folders.screenShots;
}

// Colour of frame pixel (x, y) as B, G, R bytes.
void FramePixel(const gfx::Surface& f, const uint32_t* lookup, int32_t x, int32_t y, uint8_t* bgr) {
  const uint8_t* row = f.Row(y);
  if (f.bitsPerPixel == 8) {
    const uint32_t c = lookup[row[x]];
    bgr[0] = static_cast<uint8_t>(c), bgr[1] = static_cast<uint8_t>(c >> 8);
    bgr[2] = static_cast<uint8_t>(c >> 16);
    return;
  }
  // Copies three bytes whatever the pixel size, so the fourth byte of a 32-bit pixel is dropped to
  // fit the 24-bit picture.
  const uint8_t* p = row + static_cast<size_t>(x) * f.BytesPerPixel();
  bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
}

// Runs a program found through PATH and blocks until it ends; true only for a normal exit with
// status 0. No shell is involved, so an argument with blanks needs no quoting. argv borrows the
// strings of args, which must therefore outlive the spawn.
bool RunQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // No child was started, so there is nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

uint32_t CountMatchingFiles(const std::string& folder, const std::string& prefix,
                            const std::string& suffix) {
  std::error_code ec;
  uint32_t n = 0;
  const std::string p = Lower(prefix), s = Lower(suffix);
  // The error_code forms keep a missing or unreadable folder from throwing: the loop ends and the
  // count so far, possibly 0, is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = Lower(it->path().filename().string());
    // The length test keeps prefix and suffix from overlapping and the subtraction below from
    // wrapping; "VLM-" with ".BMP" needs at least 8 characters.
    if (name.size() >= p.size() + s.size() && name.compare(0, p.size(), p) == 0 &&
        name.compare(name.size() - s.size(), s.size(), s) == 0)
      ++n;
  }
  return n;
}

// Samples the nearest source pixel for each output pixel, without blending. Returns 0 for an empty
// frame, a size that scales to nothing or a bitmap that cannot be made; otherwise the result is
// the writer's.
int32_t CaptureToBmp(const gfx::Surface& frame, const char* file, const PlanePalette* palette,
                     int32_t width, int32_t height, int32_t scale, int32_t tile) {
  if (frame.Empty()) return 0;
  // Clamping to the frame keeps the source coordinates computed below inside its rows and columns.
  width = std::min(width, frame.width);
  height = std::min(height, frame.height);
  // Integer division rounds down: 641 at 50 percent gives 320, and a width of 1 gives 0, which is
  // refused below.
  const int32_t w = width * scale / 100;
  const int32_t h = height * scale / 100;
  if (w <= 0 || h <= 0) return 0;
  const int32_t outW = tile != 0 ? 2 * w : w;
  const int32_t outH = tile != 0 ? 2 * h : h;
  const bool indexed = frame.bitsPerPixel == 8;
  DibPtr dib = Dib::Make(outW, outH, indexed ? 8 : 24, indexed ? 256 : 0);
  if (!dib) return 0;
  uint32_t lookup[256] = {};
  if (indexed && palette != nullptr) {
    RgbQuad* table = dib->colorTable();
    for (int i = 0; i < kPaletteEntries; ++i) {
      const PaletteEntry& e = (*palette)[i];
      table[i] = RgbQuad{e.blue, e.green, e.red, 0};
      lookup[i] = static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
    }
  }
  // Rows of a bottom-up DIB: storage row r is picture row outH - 1 - r.
  for (int32_t y = 0; y < outH; ++y) {
    // With h = 240, row 239 is followed by row 240, which maps to 239 again, and row 479 maps to
    // 0. The last row thus equals the first, so stacked copies join.
    const int32_t qy = y < h ? y : 2 * h - 1 - y;  // mirrored bottom half
    // The product is taken in 64 bits to avoid overflow. As qy stays below h, sy stays below
    // height: 239 * 480 / 240 = 478.
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(qy) * height / h);
    uint8_t* row = dib->Row(outH - 1 - y);
    for (int32_t x = 0; x < outW; ++x) {
      const int32_t qx = x < w ? x : 2 * w - 1 - x;  // mirrored right half
      const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(qx) * width / w);
      if (indexed) {
        // The palette index is copied unchanged; the colour table filled above gives it its
        // colour.
        row[x] = frame.Row(sy)[sx];
      } else {
        FramePixel(frame, lookup, sx, sy, row + 3 * static_cast<size_t>(x));
      }
    }
  }
  return WriteDibFile(file, *dib);
}

void CaptureScreen(Context& ctx, CaptureState& s) {
  const std::string folder = CaptureFolder(ctx);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Counted once, while the counter is still 0: 12 matching files make the next number 13.
  if (s.captureCounter == 0) s.captureCounter = CountMatchingFiles(folder, "VLM-", ".BMP") + 1;
  const std::string file = NumberedFile(folder, "VLM-", s.captureCounter);
  SoundBlock& block = ctx.Sound();
  OutputDevice* device = ctx.output.windowContext;
  // A record-frames request overrides "CaptureScale" with full size.
  const int32_t scale = block.recordFramesRequest != 0 ? 100 : ctx.settings.captureScale;
  int32_t written = 0;
  if (device != nullptr)
    written = CaptureToBmp(device->Frame(), file.c_str(), &ctx.palette.planes[0].display,
                           device->Width(), device->Height(), scale, ctx.settings.captureTile);
  // Cleared even when nothing was written, so a failed capture is not retried for this request.
  block.screenCaptureRequest = 0;
  if (!s.keyHeld.load()) ctx.animation.screenCaptureRequest.store(0);
  if (written != 0) s.captureCounter += 1;
}

void CaptureWallpaper(Context& ctx, CaptureState& s) {
  // Cleared before the work starts, so a request stored during the capture survives for a later
  // call.
  ctx.animation.wallpaperCaptureRequest.store(0);
  const std::string folder = WallpaperFolder(ctx);
  if (s.wallpaperCounter == 0) s.wallpaperCounter = CountMatchingFiles(folder, "BACK", ".BMP") + 1;
  const std::string file = NumberedFile(folder, "BACK", s.wallpaperCounter);
  SoundBlock& block = ctx.Sound();
  OutputDevice* device = ctx.output.windowContext;
  // The block's request decides the scale here, so it may only be cleared after this read.
  const int32_t scale = block.wallpaperRequest != 0 ? 100 : ctx.settings.captureScale;
  int32_t written = 0;
  if (device != nullptr)
    written = CaptureToBmp(device->Frame(), file.c_str(), &ctx.palette.planes[0].display,
                           device->Width(), device->Height(), scale, ctx.settings.captureTile);
  if (written != 0) {
    s.wallpaperCounter += 1;
    SetWallpaper(file, true);
  }
  block.wallpaperRequest = 0;
}

bool SetWallpaper(const std::string& file, bool tile) {
  std::error_code ec;
  // The URI needs an absolute path, since the desktop does not share this process's working
  // directory.
  const std::string uri = "file://" + fs::absolute(file, ec).string();
  const char* schema = "org.gnome.desktop.background";
  // Serves as a probe: it fails when gsettings cannot be run or does not know the schema, and
  // nothing is changed then.
  if (!RunQuietly({"gsettings", "writable", schema, "picture-uri"})) return false;
  const bool set = RunQuietly({"gsettings", "set", schema, "picture-uri", uri});
  // This result and the next are ignored, so a desktop without the dark key still counts as having
  // taken the picture.
  RunQuietly({"gsettings", "set", schema, "picture-uri-dark", uri});
  RunQuietly({"gsettings", "set", schema, "picture-options", tile ? "wallpaper" : "zoom"});
  return set;
}

}  // namespace velmo
