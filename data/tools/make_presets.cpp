// make_presets FOLDER: writes the shipped presets into FOLDER (the repository's data/):
// Settings/*.VLM (displays), Palettes/*.PAL, Images/*.BMP, Blends/*.DIB and Warps/*.WRP.
// Everything is computed from the tables below, so a second run writes the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "preset_display.h"
#include "preset_media.h"

namespace presets {
namespace {

namespace fs = std::filesystem;

// Control lines: Set, Random (value lo..hi at each start), Oscillate and other sources.
Control Set(const std::string& name, int value) {
  return {name, {0, value}};
}
// Leaves the rate out, so the control's default rate stays in force when the display is read.
// Rnd("X Speed", 8, 20) is written as "X Speed=1 8 8 20": source 1, starting value 8, range 8 to
// 20.
Control Rnd(const std::string& name, int lo, int hi) {
  return {name, {1, lo, lo, hi}};
}
// The value field starts at the low end of the range: Osc("Delta X1", 3, 9, 3) is written as
// "Delta X1=2 3 3 9 3".
Control Osc(const std::string& name, int lo, int hi, int rate) {
  return {name, {2, lo, lo, hi, rate}};
}
Control Slow(const std::string& name, int lo, int hi, int rate) {
  return {name, {23, lo, lo, hi, rate}};
}
// The general form of Osc and Slow, for sources picked by number; with source 2 it gives the same
// fields as Osc.
Control Src(const std::string& name, int source, int lo, int hi, int rate) {
  return {name, {source, lo, lo, hi, rate}};
}
// Sound sources: 3 volume, 6 + band for the 16 frequency bands (band 0 is 150 Hz).
constexpr int kVolume = 3;
// Band 0, as the band sources start at 6; kMid is 6 + 4 and kTreble 6 + 9, so bands 4 and 9.
constexpr int kBass = 6;
constexpr int kMid = 10;
constexpr int kTreble = 15;

// Paths start out empty and are added by WithPath. The type must match an entry of kTypeOrder
// exactly, or TypeIndex gives -1 and the section is sorted ahead of the known types.
Module Mod(const std::string& type, int plane, std::vector<Control> controls) {
  return {type, plane, {}, std::move(controls)};
}
// Changes its own copy and returns it, so calls can nest around a Mod expression. DisplayText
// writes the paths in the order they were added, innermost call first.
Module WithPath(Module m, const std::string& key, const std::string& path) {
  m.paths.push_back({key, path});
  return m;
}
// A plane's palette file or mask, and its morph controls.
Module Plane(int plane, const std::string& paletteMask, std::vector<Control> controls = {}) {
  // The name is stored as given, wildcard included: "COOL-*.PAL" is not expanded here.
  return WithPath(Mod("Plane", plane, std::move(controls)), "PalettePath",
                  PalettePath(paletteMask));
}
// A Warp module without a grid or averaging: it keeps the line-art modules' own ribbons (a
// line-art display without a Warp module gets one that smears everything into one colour).
Module Still(int plane) {
  // The braces hold source 0 and value 0, the same two fields Set("Switch", 0) would build.
  return Mod("Warp", plane, {Set("Sharpness", 7), {"Switch", {0, 0}}});
}
// Unlike Still, adds no controls of its own: a display that wants "Switch" at 0 has to list it,
// otherwise the line is left out and the control keeps its default.
Module Warp(int plane, const std::string& file, std::vector<Control> controls) {
  return WithPath(Mod("Warp", plane, std::move(controls)), "Warp", WarpPath(file));
}

// A palette file and its ramp. List the stops by rising position, because WritePalette walks them
// forward and blends neighbours.
struct PaletteSpec {
  const char* file;
  std::vector<Stop> stops;
};

// Built on the first call, then shared by reference. The name prefixes matter: Aurora Veil picks
// its palettes by the mask "COOL-*.PAL", so a renamed file can leave or join that display. Except
// for BRIGHT-RAINBOW.PAL, which runs from black to violet, each ramp ends on the colour it starts
// with, so going from the last entry back to the first makes no jump.
const std::vector<PaletteSpec>& Palettes() {
  static const std::vector<PaletteSpec> kPalettes = {
      {"COOL-AURORA.PAL",
       {{0, 0, 0, 0},
        {0.15, 0, 70, 80},
        {0.35, 30, 220, 120},
        {0.5, 120, 255, 230},
        {0.68, 150, 80, 255},
        {0.85, 255, 90, 200},
        {1, 0, 0, 0}}},
      {"COOL-OCEAN.PAL",
       {{0, 0, 0, 10},
        {0.2, 0, 40, 140},
        {0.4, 0, 150, 255},
        {0.55, 220, 255, 255},
        {0.7, 0, 200, 210},
        {0.88, 20, 60, 160},
        {1, 0, 0, 10}}},
      {"COOL-ICE.PAL",
       {{0, 0, 0, 0},
        {0.2, 40, 60, 110},
        {0.45, 140, 190, 255},
        {0.6, 255, 255, 255},
        {0.78, 190, 150, 255},
        {1, 0, 0, 0}}},
      {"WARM-EMBER.PAL",
       {{0, 0, 0, 0},
        {0.15, 110, 0, 0},
        {0.35, 255, 40, 0},
        {0.5, 255, 170, 0},
        {0.6, 255, 255, 190},
        {0.75, 255, 120, 0},
        {0.9, 140, 10, 0},
        {1, 0, 0, 0}}},
      {"WARM-SUNSET.PAL",
       {{0, 0, 0, 0},
        {0.15, 70, 0, 110},
        {0.35, 220, 20, 90},
        {0.55, 255, 130, 30},
        {0.7, 255, 220, 90},
        {0.85, 255, 90, 160},
        {1, 0, 0, 0}}},
      {"WARM-GOLD.PAL",
       {{0, 0, 0, 0},
        {0.2, 90, 50, 10},
        {0.45, 230, 180, 40},
        {0.6, 255, 245, 200},
        {0.8, 200, 140, 30},
        {1, 0, 0, 0}}},
      {"BRIGHT-CANDY.PAL",
       {{0, 0, 0, 0},
        {0.05, 255, 40, 160},
        {0.25, 255, 150, 40},
        {0.42, 240, 255, 60},
        {0.58, 60, 255, 140},
        {0.75, 40, 200, 255},
        {0.92, 170, 70, 255},
        {1, 0, 0, 0}}},
      {"BRIGHT-NEON.PAL",
       {{0, 0, 0, 0},
        {0.12, 0, 60, 255},
        {0.3, 0, 255, 255},
        {0.45, 255, 0, 255},
        {0.62, 255, 60, 120},
        {0.8, 255, 255, 0},
        {1, 0, 0, 0}}},
      {"BRIGHT-RAINBOW.PAL",
       {{0, 0, 0, 0},
        {0.04, 255, 0, 0},
        {0.2, 255, 160, 0},
        {0.36, 255, 255, 0},
        {0.52, 0, 255, 60},
        {0.68, 0, 200, 255},
        {0.84, 60, 40, 255},
        {1, 220, 0, 255}}},
      {"FOREST.PAL",
       {{0, 0, 0, 0},
        {0.2, 10, 60, 20},
        {0.4, 80, 200, 40},
        {0.55, 230, 240, 80},
        {0.72, 160, 100, 30},
        {0.88, 40, 90, 30},
        {1, 0, 0, 0}}},
  };
  return kPalettes;
}

// Serves pictures, masks and warp grids alike. The kind is matched as text by Level or Displace; a
// misspelt one still compiles, but its file is not written and Run reports it.
struct PictureSpec {
  const char* file;
  const char* kind;
};
const PictureSpec kImages[] = {{"MARBLE.BMP", "marble"},
                               {"RINGS.BMP", "rings"},
                               {"PLASMA.BMP", "plasma"},
                               {"WEAVE.BMP", "weave"}};
// BMP data like the images in spite of the .DIB ending, but rendered at 160 x 120; displays name
// them under the "Alpha" key.
const PictureSpec kBlends[] = {
    {"VIGNETTE.DIB", "vignette"}, {"STRIPES.DIB", "stripes"}, {"DIAMOND.DIB", "diamond"}};
// These kinds belong to Displace, not Level, so they cannot move into the two lists above.
const PictureSpec kWarps[] = {
    {"TWIST.WRP", "twist"}, {"PINCH.WRP", "pinch"}, {"WAVES.WRP", "waves"}, {"DRIFT.WRP", "drift"}};

// Each display becomes one file. Run makes the file name from its name and a sequence refers to it
// by that name, so names must be unique (a second one would overwrite the first) and free of path
// separators. Modules may be listed in any order, as DisplayText sorts them by type; only the
// order among modules of the same type reaches the file.
std::vector<Display> Displays() {
  std::vector<Display> d;
  // Raster modules.
  d.push_back({"Aurora Veil",
               0,
               {Mod("Pattern", 0,
                    {Set("Waves", 3), Set("Size", 60), Set("Shift", 2), Set("X Tiles", 1),
                     Set("Y Tiles", 1), Set("Duration", 40)}),
                Plane(0, "COOL-*.PAL", {Set("Duration", 20), Set("Morph Rate", 4)})}});
  d.push_back({"Ember Rings",
               0,
               {Mod("Stain", 0, {Set("Nodes", 3), Rnd("X Speed", 8, 20), Rnd("Y Speed", 8, 20)}),
                Plane(0, "WARM-EMBER.PAL")}});
  d.push_back({"Marble Drift",
               0,
               {WithPath(Mod("Bitmap", 0,
                             {Set("Trails", 20), Set("Shift", 3), Set("X Tiles", 1),
                              Set("Y Tiles", 1), Set("Smooth", 2)}),
                         "BitmapPath", ImagePath("MARBLE.BMP")),
                Warp(0, "TWIST.WRP", {Set("Sharpness", 4), {"Switch", {0, 0}}}),
                Plane(0, "WARM-GOLD.PAL")}});
  d.push_back({"Woven Light",
               0,
               {WithPath(Mod("Bitmap", 0, {Set("Shift", 4), Set("Speed", 4)}), "BitmapPath",
                         ImagePath("WEAVE.BMP")),
                Plane(0, "BRIGHT-CANDY.PAL")}});
  d.push_back({"Moire Lagoon",
               0,
               {Mod("Stain", 0,
                    {Set("Nodes", 4), Set("X Tiles", 2), Set("Y Tiles", 2), Set("Tile Type", 3)}),
                Plane(0, "COOL-OCEAN.PAL")}});
  d.push_back({"Interference",
               0,
               {Mod("Pattern", 0,
                    {Set("Waves", 4), Set("Type", 0), Set("Angular", 0), Set("Roughness", 2),
                     Set("Shift", 3)}),
                Plane(0, "BRIGHT-NEON.PAL")}});
  // Line art.
  d.push_back(
      {"Kaleido Lines",
       0,
       {Mod("Line", 0,
            {Set("Symmetry", 4), Set("Colors", 60), Set("Trail Length", 100), Set("Strength", 2),
             Osc("Delta X1", 3, 9, 3), Osc("Delta Y2", 3, 9, 2)}),
        Mod("Symmetry", 0, {Set("Symmetry", 8)}), Still(0), Plane(0, "BRIGHT-RAINBOW.PAL")}});
  // No Still here: the display brings a Warp module of its own, so none is added for it.
  d.push_back({"Bezier Bloom",
               0,
               {Mod("Bezier", 0,
                    {Set("Beziers", 3), Osc("Symmetry", 5, 9, 1), Osc("Color Index", 80, 180, 1),
                     Set("Trail Length", 14)}),
                Warp(0, "ZOOM.WRP", {Set("Sharpness", 3), {"Switch", {0, 0}}}),
                Plane(0, "COOL-AURORA.PAL")}});
  // Plane 0 holds the Cyclic shapes, plane 1 a Stain, and each plane has its own Plane module and
  // palette. Those two sections come out as "[Plane #1]" and "[Plane #2]", counted from one.
  d.push_back({"Cyclic Garden",
               0,
               {Mod("Cyclic", 0,
                    {Set("Objects", 3), Set("Symmetry", 5), Osc("Color Index", 60, 200, 1),
                     Set("Type", 2), Set("Sides", 5), Set("Diameter", 10), Set("Diameter (2)", 6),
                     Set("Trail Length", 20)}),
                Still(0), Mod("Stain", 1, {Set("Nodes", 2), Set("X Speed", 6), Set("Y Speed", 5)}),
                Plane(0, "BRIGHT-CANDY.PAL"), Plane(1, "FOREST.PAL", {Set("Intensity", 70)})}});
  d.push_back({"Whip Lash",
               0,
               {Mod("Whip", 0,
                    {Set("Whips", 3), Set("Trail Length", 20), Set("Symmetry", 3), Set("Speed", 8),
                     Set("Diameter", 160), Set("Diameter (2)", 100)}),
                Still(0), Mod("Pattern", 1, {Set("Waves", 2), Set("Size", 80), Set("Shift", 1)}),
                Plane(0, "BRIGHT-NEON.PAL", {Set("Intensity", 170)}),
                Plane(1, "COOL-OCEAN.PAL", {Set("Intensity", 50)})}});
  d.push_back(
      {"Squiggle Knot",
       0,
       {Mod("Squiggle", 0,
            {Set("Points", 120), Set("Symmetry", 8), Set("Width", 2),
             Src("Color Index", 2, 40, 200, 8), Slow("Radius", 60, 95, 10),
             Set("Trail Length", 20)}),
        Still(0), Mod("Stain", 1, {Set("Nodes", 3), Set("X Speed", 5), Set("Y Speed", 7)}),
        Plane(0, "BRIGHT-RAINBOW.PAL"), Plane(1, "COOL-OCEAN.PAL", {Set("Intensity", 60)})}});
  d.push_back(
      {"Starfield Drive",
       0,
       {Mod("Star", 0,
            {Set("Stars", 80), Set("Speed", 10), Slow("Color Index", 90, 160, 4),
             Set("Diameter", 6), Set("Z Revolve", 3), Set("Symmetry", 2)}),
        Warp(0, "ZOOM.WRP", {Set("Sharpness", 4), {"Switch", {0, 0}}}), Plane(0, "COOL-ICE.PAL")}});
  d.push_back({"Flow Tunnel",
               0,
               {Mod("Flow", 0,
                    {Osc("Color Index", 40, 200, 2), Set("Thickness", 5), Set("Sides", 6),
                     Set("Trail Length", 20), Set("Rotate Rate", 3)}),
                Mod("Pattern", 1, {Set("Waves", 2), Set("Size", 90), Set("Shift", 1)}),
                Plane(0, "BRIGHT-NEON.PAL"), Plane(1, "COOL-ICE.PAL", {Set("Intensity", 45)})}});
  d.push_back({"Vortex Well",
               0,
               {Mod("Vortex", 0,
                    {Set("Vertices", 120), Set("Type", 2), Set("Duration", 1), Set("X Tiling", 2),
                     Set("Y Tiling", 2)}),
                Plane(0, "WARM-EMBER.PAL")}});
  // Driven by the music (oscillating where no analyser runs).
  d.push_back(
      {"Audio Halo",
       0,
       {Mod("Audio", 0,
            {Set("Octaves", 6), Set("Width", 2), Set("Type", 0), Src("Color Index", 22, 40, 220, 3),
             Set("Smoothing", 4), Set("Max Amplitude", 300), Set("Min Amplitude", 30)}),
        Warp(0, "TWIST.WRP", {Set("Sharpness", 7), {"Switch", {0, 0}}}),
        Mod("Stain", 1, {Set("Nodes", 2), Src("X Speed", kBass, 4, 20, 4)}),
        Plane(0, "BRIGHT-CANDY.PAL"), Plane(1, "COOL-AURORA.PAL", {Set("Intensity", 60)})}});
  // "Size" follows the volume from 20 to 90 and is written as "Size=3 20 20 90 6".
  d.push_back(
      {"Pulse Pattern",
       0,
       {Mod("Pattern", 0,
            {Src("Size", kVolume, 20, 90, 6), Src("Shift", kBass, 1, 12, 8), Set("Waves", 3)}),
        Plane(0, "WARM-SUNSET.PAL", {Src("Intensity", kVolume, 70, 140, 5)})}});
  d.push_back(
      {"Bass Stain",
       0,
       {Mod("Stain", 0,
            {Src("X Speed", kBass, 5, 35, 4), Src("Y Speed", kMid, 5, 35, 4), Set("Nodes", 3)}),
        Plane(0, "BRIGHT-NEON.PAL")}});
  d.push_back({"Beat Lines",
               0,
               {Mod("Line", 0,
                    {Src("Symmetry", kVolume, 3, 12, 8), Set("Colors", 90),
                     Src("Delta X1", kTreble, 2, 14, 6), Set("Trail Length", 60)}),
                Warp(0, "WAVES.WRP", {Set("Sharpness", 7)}), Plane(0, "BRIGHT-RAINBOW.PAL")}});
  // Two and three planes.
  d.push_back(
      {"Twin Tides",
       0,
       {Mod("Stain", 0, {Set("Nodes", 2)}), Mod("Pattern", 1, {Set("Waves", 2), Set("Size", 70)}),
        Plane(0, "COOL-OCEAN.PAL"), Plane(1, "WARM-GOLD.PAL")}});
  // "Alpha Plane" is written into the section of the Plane module that carries it, here "[Plane
  // #1]"; in Triple Mask it sits on plane 1 and goes into "[Plane #2]".
  d.push_back({"Alpha Weave",
               0,
               {Mod("Pattern", 0, {Set("Waves", 3), Set("Shift", 2)}),
                WithPath(Mod("Bitmap", 1, {Set("Shift", 2)}), "BitmapPath", ImagePath("RINGS.BMP")),
                Plane(0, "BRIGHT-CANDY.PAL", {Set("Alpha Plane", 1)}), Plane(1, "COOL-ICE.PAL")}});
  d.push_back(
      {"Triple Mask",
       0,
       {Mod("Stain", 0, {Set("Nodes", 3)}),
        WithPath(Mod("Bitmap", 1, {Set("Shift", 2)}), "BitmapPath", ImagePath("PLASMA.BMP")),
        Mod("Pattern", 2, {Set("Waves", 2)}), Plane(0, "WARM-EMBER.PAL"),
        Plane(1, "COOL-ICE.PAL", {Set("Alpha Plane", 1)}), Plane(2, "COOL-AURORA.PAL")}});
  // Listed by plane but written by type: Pattern, Whip, Flow, then the three planes, as Whip comes
  // before Flow in kTypeOrder. Each section keeps its own plane number, so sorting moves no module
  // to another plane.
  d.push_back({"Deep Field",
               0,
               {Mod("Pattern", 0, {Set("Waves", 2), Set("Size", 90)}),
                Mod("Flow", 1, {Set("Color Index", 110), Set("Thickness", 2)}),
                Mod("Whip", 2, {Set("Whips", 2), Set("Symmetry", 3)}), Plane(0, "COOL-OCEAN.PAL"),
                Plane(1, "BRIGHT-NEON.PAL"), Plane(2, "WARM-SUNSET.PAL")}});
  // Raster transforms over line art, masks.
  d.push_back(
      {"Mirror Tiles",
       0,
       {Mod("Bezier", 0,
            {Set("Beziers", 4), Set("Width", 4), Set("Trail Length", 25),
             Osc("Color Index", 40, 200, 1), Set("Symmetry", 3)}),
        Still(0), Mod("Tile", 0, {Set("X Tiles", 2), Set("Y Tiles", 2), Set("Strength", -8)}),
        Plane(0, "WARM-SUNSET.PAL")}});
  // The nested calls give the Bitmap section two path lines, "BitmapPath" and then "Alpha". The
  // Stain shares plane 0 but names its own mask.
  d.push_back({"Masked Marble",
               0,
               {WithPath(WithPath(Mod("Bitmap", 0, {Set("Shift", 3)}), "BitmapPath",
                                  ImagePath("MARBLE.BMP")),
                         "Alpha", BlendPath("VIGNETTE.DIB")),
                WithPath(Mod("Stain", 0, {Set("Nodes", 2)}), "Alpha", BlendPath("STRIPES.DIB")),
                Plane(0, "COOL-AURORA.PAL")}});
  d.push_back(
      {"Ripple Pond",
       0,
       {Mod("Line", 0,
            {Set("Symmetry", 3), Set("Colors", 40), Set("Trail Length", 50), Set("Strength", 2)}),
        Warp(0, "RIPPLE.WRP", {Set("Sharpness", 4), Set("Diffuse", 1)}),
        Plane(0, "COOL-OCEAN.PAL")}});
  // Warp is listed before Symmetry but written after it, since the file follows kTypeOrder;
  // swapping the two here would not change the output.
  d.push_back({"Diamond Fan",
               0,
               {WithPath(Mod("Pattern", 0, {Set("Waves", 2)}), "Alpha", BlendPath("DIAMOND.DIB")),
                Mod("Bezier", 0, {Set("Beziers", 2), Slow("Color Index", 60, 180, 4)}),
                Warp(0, "TWIST.WRP", {Set("Sharpness", 7)}),
                Mod("Symmetry", 0, {Set("Mode", 2), Set("Symmetry", 6)}), Plane(0, "FOREST.PAL")}});
  // Players of other displays.
  Display sequence{"Evening Sequence", 0, {}, {}, 1};
  // Each entry holds a display name, its seconds and its clear flag; the first becomes the lines
  // "0=Aurora Veil" and "0A=12 1". Nothing here checks the names against the displays above, so
  // renaming one means changing this list too.
  sequence.sequence = {{"Aurora Veil", 12, 1},
                       {"Bezier Bloom", 12, 1},
                       {"Ember Rings", 12, 1},
                       {"Squiggle Knot", 12, 1},
                       {"Twin Tides", 12, 1}};
  d.push_back(sequence);
  // A single Random module without a Plane module. The slash in "All/Sound Only" is allowed
  // because control names never become part of a path.
  d.push_back(
      {"Shuffle",
       0,
       {Mod("Random", 0, {Set("All/Sound Only", 1), Set("Duration", 12), Set("Morph Rate", 6)})}});
  return d;
}

// Binary mode keeps the CRLF line ends as DisplayText made them; a text stream on Windows would
// add a second CR to each. A failed open makes the insertion do nothing and the result false.
bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Carries on after a file fails, so one run names each file that could not be written. Existing
// files are overwritten. No group reads another's output, so their order is free once the folders
// exist.
int Run(const fs::path& root) {
  // The writers open files but create no folders, so this must come first; existing folders are
  // left alone.
  for (const char* sub : {"Settings", "Palettes", "Images", "Blends", "Warps"})
    fs::create_directories(root / sub);
  int failures = 0;
  auto check = [&](bool ok, const fs::path& path) {
    if (!ok) {
      std::fprintf(stderr, "make_presets: %s: cannot be written\n", path.c_str());
      ++failures;
    }
  };
  for (const PaletteSpec& p : Palettes())
    check(WritePalette((root / "Palettes" / p.file).string(), p.stops), root / "Palettes" / p.file);
  for (const PictureSpec& p : kImages)
    check(WriteGreyBmp((root / "Images" / p.file).string(), MakeGrey(p.kind, 320, 240)),
          root / "Images" / p.file);
  for (const PictureSpec& p : kBlends)
    check(WriteGreyBmp((root / "Blends" / p.file).string(), MakeGrey(p.kind, 160, 120)),
          root / "Blends" / p.file);
  // 16 cells per side give 17 x 17 points, so each file has 4 bytes of sizes and 289 * 4 bytes of
  // coordinates, 1160 in all.
  for (const PictureSpec& p : kWarps)
    check(WriteWarp((root / "Warps" / p.file).string(), p.kind, 16), root / "Warps" / p.file);
  for (const Display& d : Displays()) {
    const fs::path path = root / "Settings" / (d.name + ".VLM");
    check(WriteText(path, DisplayText(d)), path);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace presets

// Exit codes: 0 when all files were written, 1 when at least one failed, 2 for a wrong number of
// arguments, before anything is touched.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_presets FOLDER\n");
    return 2;
  }
  return presets::Run(argv[1]);
}
