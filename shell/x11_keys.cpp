// Letters and digits share their codes (ASCII) in both systems; the rest by a table.
#include "shell/x11_keys.h"

#include <X11/keysym.h>

namespace velmo {

// Translates a keysym by range checks first and a linear table search last; anything left over
// becomes SDLK_UNKNOWN, which Command rejects as unlisted.
SDL_Keycode KeycodeOfKeysym(unsigned long keysym) {
  if ((keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_0 && keysym <= XK_9))
    return static_cast<SDL_Keycode>(keysym);
  // SDL names letter keys by their lowercase character, so XK_C and XK_c both give SDLK_c.
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<SDL_Keycode>(keysym - XK_A + 'a');
  // Function keys keep their distance from F1: XK_F5 becomes SDLK_F1 + 4.
  if (keysym >= XK_F1 && keysym <= XK_F12)
    return keysym <= XK_F11 ? static_cast<SDL_Keycode>(SDLK_F1 + (keysym - XK_F1)) : SDLK_F12;
  struct Pair {
    unsigned long keysym;
    SDL_Keycode code;
  };
  static constexpr Pair kKeys[] = {
      {XK_Escape, SDLK_ESCAPE},
      {XK_Tab, SDLK_TAB},
      {XK_Shift_L, SDLK_LSHIFT},
      {XK_Shift_R, SDLK_RSHIFT},
      {XK_Left, SDLK_LEFT},
      {XK_Right, SDLK_RIGHT},
      {XK_Up, SDLK_UP},
      {XK_Down, SDLK_DOWN},
      {XK_Delete, SDLK_DELETE},
      {XK_KP_Add, SDLK_KP_PLUS},
      {XK_KP_Subtract, SDLK_KP_MINUS},
  };
  for (const Pair& p : kKeys)
    if (p.keysym == keysym) return p.code;
  return SDLK_UNKNOWN;
}

}  // namespace velmo
