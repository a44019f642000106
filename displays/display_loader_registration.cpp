// Registers the display store as the loader of the render command and the saver: the
// settings are read and the active display loaded as at any start, then the display named on
// the command line (if any) replaces it.
#include <cstdio>
#include <string>

#include "displays/display_store.h"
#include "displays/display_switch.h"
#include "displays/registry_settings.h"
#include "engine/context.h"
#include "engine/display_loader.h"

namespace velmo {
namespace {

bool ReadSettingsAndLoad(Context& ctx, const std::string& display, std::string* error) {
  GetRegistrySettings(ctx);
  if (display.empty()) return true;
  std::string name, path;
  if (LoadDisplayArgument(ctx, display, &name, error, &path) == 0) return false;
  // Shown as it is (black, or what the planes make), but said.
  if (!DisplayHoldsModules(ctx)) std::fprintf(stderr, "velmo: %s holds no modules\n", path.c_str());
  return true;
}

void Switch(Context& ctx, const char* name) {
  SwitchDisplay(ctx, name);
}

void Capture(Context& ctx) {
  CaptureDisplay(ctx);
}

const DisplayLoaderRegistrar kRegistrar{DisplayLoader{ReadSettingsAndLoad, Switch, Capture}};

}  // namespace
}  // namespace velmo
