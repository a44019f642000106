// How run modes load displays (the render command and the saver).
#pragma once

#include "platform/export.h"

#include <string>

#include "displays/context.h"

namespace velmo {

// Reads the settings and loads `display` (a display name in the settings folder or a path
// to a display file; the active display when empty) into ctx.lists. False with a message
// naming the file and the reason in *error.
VELMO_EXPORT bool ReadSettingsAndLoad(Context& ctx, const std::string& display, std::string* error);

}  // namespace velmo
