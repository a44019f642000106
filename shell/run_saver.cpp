// Run modes that show displays. The window mode (--window) runs the animation thread into an
// SDL window until the window is closed; the other modes come with the screen-saver shell.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/registry_settings.h"
#include "displays/run_display.h"
#include "engine/frame_loop.h"
#include "raster/palette.h"
#include "shell/commands.h"
#include "shell/sdl_output.h"

namespace velmo {

namespace {

constexpr int32_t kWindowWidth = 800;
constexpr int32_t kWindowHeight = 600;

// SDL_Init and SDL_Quit for the scope.
class SdlVideo {
 public:
  SdlVideo() : ok_(SDL_Init(SDL_INIT_VIDEO) == 0) {}
  ~SdlVideo() {
    if (ok_) SDL_Quit();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Shows frames as they come until the window is closed.
void RunWindowLoop(SdlOutput& output) {
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type == SDL_QUIT) return;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
          e.window.windowID == output.WindowId())
        return;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
        output.PresentPending();
    }
    if (!output.PresentPending()) SDL_Delay(5);
  }
}

int RunWindowMode(const Invocation& inv) {
  SdlVideo video;
  if (!video.ok()) return Fail(1, std::string("cannot start the video system: ") + SDL_GetError());
  SdlOutput output;
  std::string error;
  if (!output.Open(SdlOutput::Kind::kWindow, "Velmo", kWindowWidth, kWindowHeight, 32, 0, &error))
    return Fail(1, error);

  Context ctx;
  StartProgramSettings(ctx);
  InitializePalettes(ctx);
  SoundBlockView view;
  if (OpenSoundBlock(view, &error))
    ctx.UseSharedSoundBlock(std::move(view));
  else
    std::fprintf(stderr, "velmo: going on without the shared sound block: %s\n", error.c_str());

  std::string loadError;
  const std::string display = inv.file;
  ctx.animation.hooks.readSettingsAndLoad = [&](Engine& e) {
    return ReadSettingsAndLoad(ProgramOf(e), display, &loadError);
  };
  ctx.animation.hooks.switchDisplay = [](Engine& e, const char* name) {
    SwitchDisplay(ProgramOf(e), name);
  };
  ctx.animation.hooks.captureDisplay = [](Engine& e) { CaptureDisplay(ProgramOf(e)); };

  OutputTarget target;
  target.window = &output;
  StartAnimationThread(ctx, target);
  RunWindowLoop(output);
  StopAnimationThread(ctx);
  FreeAllModules(ctx.lists);
  if (!loadError.empty()) return Fail(1, loadError);
  return 0;
}

}  // namespace

int RunSaverMode(const Invocation& inv) {
  switch (inv.mode) {
    case RunMode::Window:
      return RunWindowMode(inv);
    case RunMode::Preview:
      return NotBuiltYet("the preview mode (/p)");
    case RunMode::ForeignWindow:
      return NotBuiltYet("drawing into a foreign window (-root, -window-id)");
    case RunMode::DisplayFile:
      return NotBuiltYet("showing a display file (/S)");
    default:
      return NotBuiltYet("the full-screen saver (/s, --saver)");
  }
}

}  // namespace velmo
