// The plane canvas of a line-art module and the Duration restart. Each Draw makes its own
// drawing context over the plane surface, so a module never depends on what another module
// left selected or clipped.
#include "lineart/line_art.h"

#include "engine/engine.h"
#include "engine/surface.h"

namespace velmo {

PlaneSize PlaneSizeOf(ModuleRecord* record) {
  Engine& ctx = *record->context;
  const gfx::Surface& surface = PlaneSurface(ctx, record->plane);
  return PlaneSize{surface.width, surface.height, SurfaceStride(ctx)};
}

PlaneCanvas PlaneCanvasOf(ModuleRecord* record) {
  Engine& ctx = *record->context;
  const gfx::Surface& surface = PlaneSurface(ctx, record->plane);
  return PlaneCanvas{surface.width, surface.height, SurfaceStride(ctx), gfx::DrawContext(surface)};
}

int32_t ResetClip(gfx::DrawContext* dc) {
  if (dc == nullptr) return 0;
  dc->ResetClip();
  return 1;
}

void RestartWhenDue(ModuleRecord* record, uint32_t deadline, ModuleOp initialize) {
  if (DeadlinePassed(*record->context, deadline)) initialize(record);
}

}  // namespace velmo
