// The shape brush: segments stroked by stamping a small shape every few pixels along them.
// A shape is a polygon, a line or a dot, or up to three nested levels of them: the corners of
// an invisible level-0 polygon carry level-1 shapes, whose corners may carry level-2 shapes,
// each level turning at its own rate. The record is plain data, copied by value into the
// frame parameters and trail entries of the modules that use it; the drawing context is
// passed to each operation (the plane context of the current Draw).
#pragma once

#include <cstdint>

#include "engine/module_host.h"
#include "platform/gfx/draw_context.h"

namespace velmo {

// Fill modes of the drawn level.
enum ShapeFill : uint8_t {
  kShapeFillOutlinedBlack = 0,  // filled with the colour, outlined in colour 0
  kShapeFillSolid = 1,          // filled and outlined in the colour
  kShapeFillHollow = 2,         // outline only
};

struct ShapeBrush {
  float diameter[3];   // pixels from a shape's centre to its corners, per level
  float rotation[3];   // radians, per level
  float rate[3];       // rotation added per stamped shape, per level
  uint8_t sides[4];    // corners per level (1 = a dot), then a pad byte
  int32_t spacing;     // a shape is stamped on every (spacing + 1)-th pixel of a segment
  int32_t counter;     // pixel counter of the segment being stamped
  uint8_t fillMode;    // ShapeFill
  uint8_t drawnLevel;  // 0..2: levels below it only place the next level's shapes
  uint8_t pad[2];
};

// Fills `brush` from a module's shape controls. `type` 0..17 (only its low byte counts):
// type mod 9 gives the fill mode (mod 3) and the drawn level (div 3); types 0..8 derive
// levels 1 and 2 from level 0 with a random shrink and rate factor, types 9..17 keep every
// level as given. Draws five numbers from the program's random generator.
void SetupShapeBrush(ModuleHost host, const uint8_t sides[3], int32_t type, int32_t spacing,
                     const int32_t diameters[3], const float rates[3], ShapeBrush* brush);

// Selects the pen (and brush) for drawing the brush's shapes in palette index `colour`
// (0 erases): polygons get a thin pen and a brush by the fill mode; dots a round pen as wide
// as the drawn level's diameter.
void SelectShapeColours(gfx::DrawContext& dc, const ShapeBrush& brush, uint8_t colour);
// Selects the stock black pen and brush again.
void ReleaseShapeColours(gfx::DrawContext& dc);

// Draws one complete shape centred at (x, y).
void DrawShape(gfx::DrawContext& dc, int32_t x, int32_t y, const ShapeBrush& brush);

// Stamps shapes along the segment from (x2, y2) towards (x1, y1), end point excluded; a plain
// dot brush draws the segment as one wide line instead. Rotations advance per stamp on a
// private copy; `brush` is left as it was.
void ShapeSegment(gfx::DrawContext& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  const ShapeBrush& brush);

}  // namespace velmo
