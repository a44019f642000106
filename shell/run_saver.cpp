// Run modes that show displays: the full-screen saver ("/s", "--saver", "/L"), a display file
// shown as a saver run ("/S FILE"), previews and xscreensaver hacks drawing into a foreign
// window ("/p ID", "/PID", "-root", "-window-id ID", XSCREENSAVER_WINDOW) and a normal window
// ("--window"). Every mode checks the X server and the display before a window opens, runs
// the animation thread into an SDL output and ends in order on input, when its window goes
// away, when its parent dies (previews) and on SIGTERM, SIGINT, SIGHUP and SIGQUIT.
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/overlays.h"
#include "displays/registry_settings.h"
#include "displays/run_display.h"
#include "displays/screen_capture.h"
#include "engine/frame_loop.h"
#include "raster/palette.h"
#include "shell/commands.h"
#include "shell/monitor_modes.h"
#include "shell/saver_input.h"
#include "shell/sdl_output.h"
#include "shell/video_modes.h"
#include "shell/x11_keys.h"
#include "shell/x11_output.h"
#include "shell/x11_window.h"
#include "soundapps/sound_apps.h"

namespace velmo {

namespace {

constexpr int32_t kWindowWidth = 800;
constexpr int32_t kWindowHeight = 600;
constexpr char kTestingDisplay[] = "Testing Current Settings";
// How often a run into a foreign window checks that the window and its parent still exist.
constexpr uint32_t kWatchIntervalMs = 250;

std::atomic<int> quitSignal{0};

void OnQuitSignal(int signal) {
  quitSignal.store(signal);
}

void InstallQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
}

// LC_ALL=C for the scope, the earlier value (or none) put back after it. No other thread
// runs while it is set.
class CLocaleEnvironment {
 public:
  CLocaleEnvironment() {
    const char* old = std::getenv("LC_ALL");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("LC_ALL", "C", 1);
  }
  ~CLocaleEnvironment() {
    if (had_)
      setenv("LC_ALL", old_.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  CLocaleEnvironment(const CLocaleEnvironment&) = delete;
  CLocaleEnvironment& operator=(const CLocaleEnvironment&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// SDL_Init and SDL_Quit for the scope (SDL_Quit also puts switched video modes back).
class SdlVideo {
 public:
  // saverRun: a run the desktop's screen saver starts, which must not hold that off (a
  // normal window does, as a player's window would).
  explicit SdlVideo(bool saverRun) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface as the X server's shared-memory image, not a texture of a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (saverRun) SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // With a window per monitor, the one without the keyboard keeps its mode and stays up.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // SDL opens an X input method in the environment's locale, which reads that locale's
    // whole compose table (a quarter of SDL's start); the saver takes no text input.
    const CLocaleEnvironment plainLocale;
    // A busy X server can refuse a connection for a moment; try again a few times.
    for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
      if (attempt > 0) SDL_Delay(200);
      ok_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
  }
  ~SdlVideo() {
    if (ok_) SDL_Quit();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

bool IsForeign(RunMode mode) {
  return mode == RunMode::Preview || mode == RunMode::ForeignWindow;
}

// The process command line as the settings code reads it.
std::vector<std::string> CommandLineOf(const Invocation& inv) {
  std::vector<std::string> line{"velmo"};
  switch (inv.mode) {
    case RunMode::Preview:
      line.insert(line.end(), {"/p", std::to_string(inv.windowId)});
      break;
    case RunMode::Launcher:
      line.push_back("/l");
      break;
    case RunMode::DisplayFile:
      line.insert(line.end(), {"/S", inv.file});
      break;
    case RunMode::Window:
      line.push_back("--window");
      break;
    case RunMode::ForeignWindow:
      line.push_back("-window-id");
      break;
    default:
      line.push_back("/s");
      break;
  }
  return line;
}

// The display-file run: the file becomes "Testing Current Settings" and the active display
// until the run ends, when the previous active display is put back.
class DisplayFileRun {
 public:
  bool Start(Context& ctx, const std::string& file, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      *error = "no display file " + file;
      return false;
    }
    savedActive_ = ReadActiveDisplay(ctx);
    const std::string copy = DisplayPath(ctx, kTestingDisplay);
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + file + " to " + copy + ": " + ec.message();
      return false;
    }
    WriteActiveDisplay(ctx, kTestingDisplay);
    ctx_ = &ctx;
    return true;
  }
  ~DisplayFileRun() {
    if (ctx_ == nullptr) return;
    DeleteDisplayFile(*ctx_, kTestingDisplay);
    WriteActiveDisplay(*ctx_, savedActive_.c_str());
  }

 private:
  Context* ctx_ = nullptr;
  std::string savedActive_;
};

// The saver's counts in the shared block, undone at the end of the scope.
class SaverCount {
 public:
  SaverCount(Context& ctx, const OverlayState& overlays) : ctx_(ctx), overlays_(overlays) {
    CountSaverStart(ctx_.Sound());
  }
  ~SaverCount() { CountSaverEnd(ctx_.Sound(), overlays_.countedFullScreen); }

 private:
  Context& ctx_;
  const OverlayState& overlays_;
};

// What the saver's services reach through the table's host pointer.
struct SaverHost {
  OverlayState& overlays;
  CaptureState& captures;
  bool fullScreen;  // a saver run of our own window, not a preview or a normal window
};

SaverHost& HostOf(Engine& e) {
  return *static_cast<SaverHost*>(e.services.host);
}

void InstallServices(Context& ctx, SaverHost& host) {
  InstallDisplayServices(ctx);
  EngineServices& s = ctx.services;
  s.host = &host;
  // The display was loaded before the window opened.
  s.loadDisplay = [](Engine&) { return true; };
  s.updateOverlays = [](Engine& e) { UpdateOverlays(ProgramOf(e), HostOf(e).overlays); };
  s.restartFrameCount = [](Engine& e) { DoFrameCountMessage(ProgramOf(e), HostOf(e).overlays, 1); };
  s.captureScreen = [](Engine& e) { CaptureScreen(ProgramOf(e), HostOf(e).captures); };
  s.captureWallpaper = [](Engine& e) { CaptureWallpaper(ProgramOf(e), HostOf(e).captures); };
  s.startSoundApplication = [](Engine& e) {
    return StartAnalyserForSaverRun(ProgramOf(e), HostOf(e).fullScreen);
  };
}

// Loads the display to show (the active one when `display` is empty) after reading the
// settings; false with the reason.
bool LoadShownDisplay(Context& ctx, const std::string& display, std::string* error) {
  return ReadSettingsAndLoad(ctx, display, error);
}

// With VELMO_TIMING set, says on standard error when the first frame was shown (wall clock),
// for start-up measurements.
void ReportTime(const char* what) {
  if (std::getenv("VELMO_TIMING") == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "velmo: %s at %lld.%09ld\n", what, static_cast<long long>(now.tv_sec),
               now.tv_nsec);
}
void ReportFirstFrame() {
  ReportTime("first frame shown");
}

// Switches each monitor that has a stored mode in place, so that the guard can put it back
// even after a kill. A monitor that refuses keeps its mode, except a lone one, which is left
// to SDL's full-screen window.
void SwitchEachMonitor(std::vector<SaverMonitor>& monitors, MonitorModes& modes) {
  for (SaverMonitor& m : monitors) {
    if (!m.switchMode) continue;
    m.switched = modes.Switch(&m.bounds, m.mode.w, m.mode.h, m.mode.refresh_rate);
    m.switchMode = !m.switched && monitors.size() == 1;
  }
  modes.Guard();
}

// Opens the saver's own windows: a normal window, or one full-screen window per monitor in
// its stored mode. False with the reason.
bool OpenOwnWindows(Context& ctx, bool fullScreen, MonitorModes& modes, SdlOutput& output,
                    std::string* error) {
  if (!fullScreen) return output.OpenWindow("Velmo", kWindowWidth, kWindowHeight, 32, error);
  std::vector<SaverMonitor> monitors = SaverMonitors(ctx, true);
  SwitchEachMonitor(monitors, modes);
  if (!output.OpenFullScreen("Velmo", monitors, ctx.settings.primaryOnly != 0, 32, error))
    return false;
  for (const SaverMonitor& m : monitors)
    if (m.switchMode || m.switched) ctx.animation.modeChanged.store(1);
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

// Mouse positions as places on the desktop, so that moving from one monitor's window into
// another's is no jump.
void ToDesktopPoint(const SdlOutput& output, SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION)
    output.DesktopPoint(e.motion.windowID, e.motion.x, e.motion.y, &e.motion.x, &e.motion.y);
}

// The window thread's loop for windows of our own: SDL events and frames until the input
// ends the run or a signal comes.
int RunOwnWindow(Context& ctx, const Invocation& inv, OverlayState& overlays,
                 CaptureState& captures) {
  std::string error;
  const bool fullScreen = inv.mode != RunMode::Window;
  MonitorModes modes;  // put back after the windows close
  SdlOutput output;
  if (!OpenOwnWindows(ctx, fullScreen, modes, output, &error)) return Fail(1, error);
  ReportTime("window open");
  SetOverlayArea(ctx, overlays, OutputRect{0, 0, output.Width(), output.Height()},
                 output.DesktopWidth(), output.DesktopHeight());
  CreateOverlayWindows(overlays, output.BitsPerPixel());
  OverlayOutput shown(ctx, overlays, output);
  OutputTarget target;
  target.window = &shown;
  SaverInput input(ctx, overlays, captures, output, target, inv.mode == RunMode::Window);
  StartAnimationThread(ctx, target);
  while (!input.Ended() && quitSignal.load() == 0) {
    int32_t wait = output.MsUntilPresent();
    if (wait < 0 || wait > 100) wait = 100;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait) != 0) {
      do {
        ToDesktopPoint(output, e);
        input.Handle(e);
      } while (!input.Ended() && SDL_PollEvent(&e) != 0);
    }
    if (output.PresentPending() && output.framesShown() == 1) {
      ReportFirstFrame();
      output.CompleteFullScreen();
    }
  }
  output.Close();
  StopAnimationThread(ctx);
  return input.ExitCode();
}

// The loop for a window of another program: frames until the window goes away, the parent
// of a preview dies, or a signal comes. Input belongs to the window's owner.
int RunForeignWindow(Context& ctx, const Invocation& inv, OverlayState& overlays,
                     CaptureState& captures) {
  std::string error;
  const uint64_t id = inv.rootWindow ? RootWindowId() : inv.windowId;
  X11Output output;
  if (!output.Open(id, &error)) return Fail(1, error);
  SetOverlayArea(ctx, overlays, OutputRect{0, 0, output.Width(), output.Height()}, -1, -1);
  CreateOverlayWindows(overlays, output.BitsPerPixel());
  OverlayOutput shown(ctx, overlays, output);
  OutputTarget target;
  target.window = &shown;
  const pid_t parent = getppid();
  SaverInput input(ctx, overlays, captures, output, target, false);
  StartAnimationThread(ctx, target);
  auto lastWatch = std::chrono::steady_clock::now();
  while (quitSignal.load() == 0 && !input.Ended()) {
    const int32_t wait = output.MsUntilPresent();
    if (wait != 0) output.WaitForFrame(wait < 0 || wait > 50 ? 50 : wait);
    output.PresentPending();
    bool press = false, leftShift = false;
    unsigned long keysym = 0;
    while (output.NextKey(&press, &keysym, &leftShift)) {
      SDL_Keysym key{};
      key.sym = KeycodeOfKeysym(keysym);
      if (key.sym != SDLK_UNKNOWN) input.HostedKey(key, press);
    }
    if (std::chrono::steady_clock::now() - lastWatch >=
        std::chrono::milliseconds(kWatchIntervalMs)) {
      lastWatch = std::chrono::steady_clock::now();
      if (!output.Exists()) break;
      if (inv.mode == RunMode::Preview && getppid() != parent) break;
    }
  }
  output.Close();
  StopAnimationThread(ctx);
  return input.ExitCode();
}

int RunShown(const Invocation& inv) {
  std::string error;
  HeldXConnection heldServer;
  if (!CheckXServer(&error, &heldServer)) return Fail(1, error);
  if (inv.mode == RunMode::Preview) prctl(PR_SET_PDEATHSIG, SIGTERM);
  InstallQuitSignals();

  ReportTime("start");
  // Our own windows need SDL before the settings are read: "PrimaryOnly" holds only with
  // two or more monitors.
  std::optional<SdlVideo> video;
  if (!IsForeign(inv.mode)) {
    video.emplace(inv.mode != RunMode::Window);
    if (!video->ok())
      return Fail(1, std::string("cannot start the video system: ") + SDL_GetError());
    ReportTime("video started");
  }
  Context ctx;
  ctx.commandLine = CommandLineOf(inv);
  ctx.services.monitorCount = [](const Engine&) { return MonitorCountOfSdl(); };
  StartProgramSettings(ctx);
  InitializePalettes(ctx);
  SoundBlockView view;
  if (OpenSoundBlock(view, &error)) {
    ctx.UseSharedSoundBlock(std::move(view));
  } else if (inv.mode == RunMode::Window) {
    std::fprintf(stderr, "velmo: going on without the shared sound block: %s\n", error.c_str());
  } else {
    return Fail(1, "cannot open the shared sound block: " + error);
  }
  DisplayFileRun fileRun;
  if (inv.mode == RunMode::DisplayFile && !fileRun.Start(ctx, inv.file, &error))
    return Fail(1, error);
  if (!LoadShownDisplay(ctx, inv.mode == RunMode::Window ? inv.file : "", &error))
    return Fail(1, error);

  ReportTime("display loaded");
  OverlayState overlays;
  CaptureState captures;
  SaverCount count(ctx, overlays);
  SaverHost host{overlays, captures, !IsForeign(inv.mode) && inv.mode != RunMode::Window};
  InstallServices(ctx, host);
  const int status = IsForeign(inv.mode) ? RunForeignWindow(ctx, inv, overlays, captures)
                                         : RunOwnWindow(ctx, inv, overlays, captures);
  FreeAllModules(ctx.lists);
  return status;
}

}  // namespace

int RunSaverMode(const Invocation& inv) {
  switch (inv.mode) {
    case RunMode::Window:
    case RunMode::Saver:
    case RunMode::Launcher:
    case RunMode::DisplayFile:
    case RunMode::Preview:
    case RunMode::ForeignWindow:
      return RunShown(inv);
    default:
      return Fail(2, "no such run mode");
  }
}

}  // namespace velmo
