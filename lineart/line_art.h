// What every line-art module shares around its own drawing: the drawing context over the
// module's plane surface, the clip reset, the tile-grid replication of a point list with its
// optional clipping, and the common Draw skeleton (draw window, animated controls, head frame,
// trail eraser, Duration timer).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/controls.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "lineart/replication.h"
#include "lineart/trail_ring.h"
#include "platform/gfx/draw_context.h"

namespace velmo {

// The module's plane surface for one Draw or Initialize call: its size, the row stride that
// StrideScale works from, and a drawing context over it (solid black thin pen, black brush,
// clip and output rectangle covering the whole surface).
struct PlaneCanvas {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // SurfaceStride: bytes per row of the plane surfaces
  gfx::DrawContext dc;
};
PlaneCanvas PlaneCanvasOf(ModuleRecord* record);
// Width, height and stride only (no drawing context).
struct PlaneSize {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};
PlaneSize PlaneSizeOf(ModuleRecord* record);

// Makes the clip the output rectangle again (the whole plane surface). 0 for a null context.
int32_t ResetClip(gfx::DrawContext* dc);

// The tile-grid replication of a point list: every point shrunk into tile coordinates, then
// for each drawn tile (ForEachTile order) placed into it and passed to
// draw(std::span<const Point> placed, const TileCell& cell), clipped to the tile when the
// grid asks for it. `scratch` must hold points.size() entries.
template <typename Draw>
void ReplicateInTiles(gfx::DrawContext& dc, const TileGrid& grid, std::span<const Point> points,
                      std::span<Point> scratch, Draw&& draw) {
  const int32_t width = dc.target().width;
  const int32_t height = dc.target().height;
  ForEachTile(grid, width, height, [&](const TileCell& cell) {
    if (grid.clipping != TileClipping::kNone)
      dc.IntersectClipRect(gfx::Rect{cell.left, cell.top, cell.right, cell.bottom});
    for (size_t i = 0; i < points.size(); ++i)
      scratch[i] = PlaceInTile(ShrinkToTile(points[i], grid), cell);
    draw(std::span<const Point>(scratch.data(), points.size()), cell);
    if (grid.clipping == TileClipping::kClipThenReset) ResetClip(&dc);
    if (grid.clipping == TileClipping::kClipThenRemove) dc.RemoveClip();
  });
}

// Calls the module's Initialize when its Duration deadline has passed.
void RestartWhenDue(ModuleRecord* record, uint32_t deadline, ModuleOp initialize);

// The common Draw of a line-art module with a trail eraser:
//   1. outside the draw window: return 42, changing nothing;
//   2. refresh() moves the animated controls into the module's state and `snapshot`;
//   3. the snapshot is stored at the ring's head, then drawHead(Entry& stored) draws the frame;
//   4. once the ring's lag has been drawn, eraseTail(Entry& tail) redraws the frame that lies
//      `lag` frames back in colour 0, else the frame counter counts this frame;
//   5. the head advances, and the module restarts itself through `initialize` when the
//      deadline (read after the frame was drawn) has passed; return 0.
template <typename Entry, int32_t kSize, typename Refresh, typename DrawHead, typename EraseTail>
int32_t LineArtDraw(ModuleRecord* record, TrailRing<Entry, kSize>& ring, const Entry& snapshot,
                    const uint32_t& deadline, ModuleOp initialize, Refresh&& refresh,
                    DrawHead&& drawHead, EraseTail&& eraseTail) {
  if (!RecordInDrawWindow(record)) return kOutsideDrawWindow;
  refresh();
  ring.Head() = snapshot;
  drawHead(ring.Head());
  if (ring.EraserDue()) {
    eraseTail(ring.entries[ring.tail]);
    ring.AdvanceTail();
  } else {
    ++ring.frameCounter;
  }
  ring.AdvanceHead();
  RestartWhenDue(record, deadline, initialize);
  return 0;
}

// The common Draw of a line-art module without a trail eraser: outside the draw window return
// 42; else refresh(), drawFrame(), then the Duration restart when `deadline` is given (modules
// without a timer pass null); return 0.
template <typename Refresh, typename DrawFrame>
int32_t LineArtDrawWithoutTrail(ModuleRecord* record, const uint32_t* deadline, ModuleOp initialize,
                                Refresh&& refresh, DrawFrame&& drawFrame) {
  if (!RecordInDrawWindow(record)) return kOutsideDrawWindow;
  refresh();
  drawFrame();
  if (deadline != nullptr) RestartWhenDue(record, *deadline, initialize);
  return 0;
}

// Scatters the state's pointCount head points over 5 .. 5 + |W - 10| by 5 .. 5 + |H - 10|
// with random directions of -1 or +1 (four draws per point: x, y, x direction, y direction);
// the eraser starts from the same points. State needs head, headDirection, eraser and
// eraserDirection arrays of points and a pointCount.
template <typename State>
void ScatterPoints(Random& random, State& s, int32_t w, int32_t h) {
  auto direction = [](int32_t draw) { return (draw & 1) ? -1 : 1; };
  const int32_t xRange = std::abs(w - 10) + 1;
  const int32_t yRange = std::abs(h - 10) + 1;
  for (int32_t i = 0; i < s.pointCount; ++i) {
    s.head[i].x = random.Next() % xRange + 5;
    s.head[i].y = random.Next() % yRange + 5;
    s.headDirection[i].x = direction(random.Next());
    s.headDirection[i].y = direction(random.Next());
  }
  for (int32_t i = 0; i < s.pointCount; ++i) {
    s.eraser[i] = s.head[i];
    s.eraserDirection[i] = s.headDirection[i];
  }
}

}  // namespace velmo
