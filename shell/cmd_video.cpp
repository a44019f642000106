// velmo video: the monitors and their modes as SDL lists them, with the stored mode of each
// device, and the changes the Video Mode page makes. The configuration sheet runs this as a
// child so that SDL's video system never starts beside Qt in one process.
//
// "list" prints tab-separated lines:
//   monitors N
//   device NAME DESCRIPTION CURRENT-TEXT STORED-TEXT STORED-BITS STORED-W STORED-H STORED-HZ
//   mode BITS WIDTH HEIGHT HZ TEXT          (the modes of the device line above)
// with STORED-TEXT "Default" and the stored fields 0 when the device has no stored mode.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/registry_settings.h"
#include "shell/commands.h"
#include "shell/video_modes.h"

namespace velmo {

namespace {

class SdlVideoScope {
 public:
  SdlVideoScope() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  ~SdlVideoScope() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

bool ParseNumber(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int List(Context& ctx) {
  const int displays = SDL_GetNumVideoDisplays();
  std::printf("monitors\t%d\n", displays < 0 ? 0 : displays);
  for (int d = 0; d < displays; ++d) {
    const std::string device = DeviceName(d);
    const char* description = SDL_GetDisplayName(d);
    VideoMode stored;
    const bool has = ReadStoredVideoMode(ctx, device, &stored);
    if (!has) stored = VideoMode{};
    std::printf("device\t%s\t%s\t%s\t%s\t%u\t%u\t%u\t%u\n", device.c_str(),
                description != nullptr ? description : device.c_str(),
                ModeText(DesktopMode(d)).c_str(), has ? ModeText(stored).c_str() : "Default",
                stored.bitsPerPixel, stored.width, stored.height, stored.frequency);
    for (const VideoMode& m : DisplayModes(d))
      std::printf("mode\t%u\t%u\t%u\t%u\t%s\n", m.bitsPerPixel, m.width, m.height, m.frequency,
                  ModeText(m).c_str());
  }
  return 0;
}

}  // namespace

int RunVideoCommand(const Args& args) {
  if (args.empty()) return Fail(2, "video: say list, set, clear or auto");
  Context ctx;
  if (EnsureFirstRun(ctx) < 0) return Fail(1, "could not create the program's key");
  const std::string& what = args[0];
  if (what == "set") {
    VideoMode m;
    if (args.size() != 6 || !ParseNumber(args[2], &m.bitsPerPixel) ||
        !ParseNumber(args[3], &m.width) || !ParseNumber(args[4], &m.height) ||
        !ParseNumber(args[5], &m.frequency))
      return Fail(2, "video set: DEVICE BITS WIDTH HEIGHT HZ");
    WriteStoredVideoMode(ctx, args[1], m);
    return 0;
  }
  if (what == "clear") {
    if (args.size() != 2) return Fail(2, "video clear: DEVICE");
    DeleteStoredVideoMode(ctx, args[1]);
    return 0;
  }
  SdlVideoScope video;
  if (!video.ok()) return Fail(1, std::string("cannot start the video system: ") + SDL_GetError());
  if (what == "list") return List(ctx);
  if (what == "auto") {
    uint32_t bits = 0;
    if (args.size() != 2 || !ParseNumber(args[1], &bits)) return Fail(2, "video auto: 8|24|0");
    AutoConfigureVideoMode(ctx, bits);
    return 0;
  }
  return Fail(2, "video: unknown command " + what);
}

}  // namespace velmo
