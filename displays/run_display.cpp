// How run modes load displays: the settings are read and the active display loaded as at
// any start, then the display named on the command line (if any) replaces it.
#include "displays/run_display.h"

#include <cstdio>

#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/registry_settings.h"

namespace velmo {

bool ReadSettingsAndLoad(Context& ctx, const std::string& display, std::string* error) {
  GetRegistrySettings(ctx);
  if (display.empty()) return true;
  std::string name, path;
  if (LoadDisplayArgument(ctx, display, &name, error, &path) == 0) return false;
  // Shown as it is (black, or what the planes make), but said.
  if (!DisplayHoldsModules(ctx)) std::fprintf(stderr, "velmo: %s holds no modules\n", path.c_str());
  return true;
}

}  // namespace velmo
