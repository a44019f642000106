// The display half of the start-up step: the default displays for an empty settings folder,
// the active display, and the last-resort Random display.
#include "displays/context.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"
#include "platform/text.h"

namespace velmo {

void LoadStartupDisplay(Context& ctx) {
  if (CountDisplays(ctx) == 0) MakeDefaultDisplays(ctx);
  const std::string active = ReadActiveDisplay(ctx);
  if (LoadDisplay(ctx, active.c_str())) return;
  LoadDisplay(ctx, kSavedSoundSettings);
  WriteActiveDisplay(ctx, kSavedSoundSettings);
}

void EnsureDrawableDisplay(Context& ctx) {
  for (size_t t = 0; t < kModuleTypeCount; ++t)
    if (ctx.lists.drawingEnabled[t] != 0) return;
  ctx.lists.drawingEnabled[Index(ModuleType::Random)] = 1;
  AddModule(ctx, ModuleType::Random);
  char name[kDisplayNameSize];
  CopyText(name, kSavedSoundSettings);
  SaveDisplayToSettings(ctx, name);
}

}  // namespace velmo
