// The palette designer: the editing operations of the custom palette page, working on the
// current plane's display palette through that plane's selection and stencil masks and the
// three channel masks, with one undo palette per plane. No user interface here: a page calls
// these operations and paints the grid from the editor palettes.
//
// Rules every operation keeps: an entry changes only when selected and not stencilled
// (unless its description says otherwise) and a channel whose mask is set never changes
// (except by Undo and Import). Every operation except Undo, Stencil and Un-Stencil first
// copies the display palette into the undo palette, and every operation ends by animating
// the plane's editor palette from its display palette.
#pragma once

#include "platform/export.h"

#include <cstdint>

#include "engine/module_host.h"
#include "raster/palette.h"

namespace velmo {

// 236 flags, 32-bit each.
struct EntryMask {
  int32_t flag[kPaletteEntries];
};

// Lowest and highest index whose flag is set, or -1 when none is.
VELMO_EXPORT int32_t FirstSelected(const EntryMask& mask);
VELMO_EXPORT int32_t LastSelected(const EntryMask& mask);

enum Channel : int { kRed = 0, kGreen = 1, kBlue = 2 };

struct DesignerState {
  int32_t currentPlane = 0;
  EntryMask selection[kPlaneCount]{};
  EntryMask stencil[kPlaneCount]{};
  PlanePalette undo[kPlaneCount]{};
  // Set: that channel is kept unchanged by every operation (index by Channel).
  int32_t channelMask[3] = {0, 0, 0};
  // Per plane the 236-entry palette the grid is painted with.
  LogicalPalette editor[kPlaneCount];
  // Which Random style runs next (mod 4); never reset.
  int32_t randomStyle = 0;
  bool opened = false;
  // Copy To / Merge To armed by its button and run at the next mouse release.
  enum class Pending { kNone, kCopyTo, kMergeTo } pending = Pending::kNone;
  int32_t sourcePlane = 0;
  int32_t sourceFirst = -1;
  int32_t sourceLast = -1;
  // Slider drag over a range: the positions recorded at its first movement.
  bool sliderDrag = false;
  float sliderStart[3] = {0, 0, 0};
};

class VELMO_EXPORT PaletteDesigner {
 public:
  // Edits the host engine's display palettes; the engine outlives the designer.
  explicit PaletteDesigner(ModuleHost host);

  DesignerState& state() { return state_; }
  const DesignerState& state() const { return state_; }
  PlanePalette& display() { return DisplayOf(state_.currentPlane); }

  // First opening of the page: every selection holds only entry 0, no stencil, each undo
  // palette is the display palette. Later openings keep the masks.
  void Open();
  // The page's plane buttons "1", "2", "3" (plane 0..2).
  void ChoosePlane(int32_t plane);
  // Selects exactly the entries from one cell to another (either order), as a mouse drag.
  void SelectRange(int32_t fromEntry, int32_t toEntry);
  void SetSelected(int32_t entry, bool selected);
  void SetChannelMask(Channel channel, bool masked);

  void Negative();
  void Smooth();
  void Rough();
  void Shift();
  void Gradient();
  void Reverse();
  // Arm the operation with the current plane's selected range as its source; it runs at the
  // next MouseReleased on the then current plane and selection.
  void CopyTo();
  void MergeTo();
  // The mouse button went up over the page; runs an armed Copy To or Merge To.
  void MouseReleased();
  // One of the four random styles, in turn.
  void Random();
  void Undo();
  // Protects the selected entries; with the left Shift key only the brightness peaks among
  // entries 1..233.
  void Stencil(bool leftShift);
  void UnStencil();
  // The three slider positions (0..255) after a movement. One selected entry takes them as
  // its colour; a range is scaled by the ratio to the positions at the drag's first movement.
  void MoveSliders(int32_t red, int32_t green, int32_t blue);
  void EndSliderDrag();
  // ReadPaletteFile into the display palette (undo copy first); 1 when read.
  int32_t Import(const char* fileName);
  // WritePaletteFile of the display palette; 1 when written.
  int32_t Export(const char* fileName);

  // The Random styles with their limits, over the current plane (also used by Random).
  void RandomWalk(int32_t a, int32_t b, int32_t c);
  void RandomWander(int32_t a, int32_t b, int32_t c);
  void RandomSparkle(int32_t a, int32_t b, int32_t c);
  void RandomPeak();

 private:
  PlanePalette& DisplayOf(int32_t plane);
  const EntryMask& Selection() const { return state_.selection[state_.currentPlane]; }
  const EntryMask& Stencilled() const { return state_.stencil[state_.currentPlane]; }
  bool Editable(int32_t i) const;
  bool ChannelFree(int ch) const { return state_.channelMask[ch] == 0; }
  void SaveUndo();
  void Finish();
  void SmoothPass(const EntryMask& protect);
  void GradientOver(int32_t first, int32_t last);
  void RunPendingCopy();

  ModuleHost host_;
  DesignerState state_;
};

}  // namespace velmo
