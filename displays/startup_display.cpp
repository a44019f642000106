// The display half of the start-up step: making the default displays, loading the active
// display and the last-resort Random display. These need the display files and are
// completed with them; until then a start-up loads no display.
#include "displays/registry_settings.h"
#include "engine/context.h"

namespace velmo {

void LoadStartupDisplay(Context& ctx) {}

void EnsureDrawableDisplay(Context& ctx) {}

}  // namespace velmo
