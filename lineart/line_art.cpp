// The plane canvas of a line-art module and the Duration restart. Each Draw makes its own
// drawing context over the plane surface, so a module never depends on what another module
// left selected or clipped.
#include "lineart/line_art.h"

#include "engine/module_host.h"

namespace velmo {

PlaneSize PlaneSizeOf(ModuleRecord* record) {
  const ModuleHost host(record);
  const gfx::Surface& surface = host.PlaneSurface(record->plane);
  return PlaneSize{surface.width, surface.height, host.SurfaceStride()};
}

PlaneCanvas PlaneCanvasOf(ModuleRecord* record) {
  const ModuleHost host(record);
  const gfx::Surface& surface = host.PlaneSurface(record->plane);
  return PlaneCanvas{surface.width, surface.height, host.SurfaceStride(),
                     gfx::DrawContext(surface)};
}

int32_t ResetClip(gfx::DrawContext* dc) {
  if (dc == nullptr) return 0;
  dc->ResetClip();
  return 1;
}

void RestartWhenDue(ModuleRecord* record, uint32_t deadline, ModuleOp initialize) {
  if (ModuleHost(record).DeadlinePassed(deadline)) initialize(record);
}

}  // namespace velmo
