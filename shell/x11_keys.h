// X11 keysyms of keys passed on by the owner of a foreign window, as the SDL key codes the
// saver's command table uses.
#pragma once

#include <SDL.h>

namespace velmo {

// SDLK_UNKNOWN for keys the command table does not know.
SDL_Keycode KeycodeOfKeysym(unsigned long keysym);

}  // namespace velmo
