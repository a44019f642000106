// The plug-in loader: a Plug-In record's library (dlopen), its exports bound as the record's
// operations through guarded calls, the 11 callbacks, and the plane's drawing handle.
#include "displays/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "displays/context.h"
#include "displays/display_file.h"
#include "engine/controls.h"
#include "engine/frame_loop.h"
#include "engine/module_host.h"
#include "engine/module_record.h"
#include "include/velmo/plugin.h"
#include "platform/fault_guard.h"
#include "platform/file_lists.h"
#include "platform/gfx/draw_context.h"

namespace velmo {
namespace {

// A Plug-In record's private state: the plug-in's entries and the drawing handle it is given.
struct PlugInBinding {
  // An entry that stays null makes CallOperation return 0 without calling anything.
  VelmoModuleEntry draw = nullptr;
  VelmoModuleEntry allocate = nullptr;
  VelmoModuleEntry initialize = nullptr;
  VelmoModuleEntry free = nullptr;
  VelmoModuleEntry defineControls = nullptr;
  bool faulted = false;  // a call crashed: the plug-in is not called again
  gfx::DrawContext dc;
  // CbPlaneContext points the canvas's impl back at this binding, so the binding must keep its
  // address for as long as the plug-in may use the handle.
  VelmoCanvas canvas{};
};

// The record whose plug-in call runs on this thread (callbacks 1, 9 and 10 take none).
thread_local const ModuleRecord* tRecord = nullptr;

// The handle given to the plug-in is the record's own address under another type; AsRecord turns
// it back without a lookup, so the callbacks can only test it for null.
VelmoModule* AsModule(ModuleRecord* r) {
  return reinterpret_cast<VelmoModule*>(r);
}
ModuleRecord* AsRecord(VelmoModule* m) {
  return reinterpret_cast<ModuleRecord*>(m);
}

// ---- the drawing handle ----

PlugInBinding& BindingOf(VelmoCanvas* c) {
  // Relies on impl having been set by CbPlaneContext; the drawing functions below all reach their
  // DrawContext this way.
  return *static_cast<PlugInBinding*>(c->impl);
}
gfx::Color IndexOf(VelmoColour colour) {
  // Only the low 8 bits select the palette entry: PaletteIndexColour(300) is 0x10FF012C, which
  // draws with index 0x2C, 44.
  return colour & 0xFFu;
}
gfx::Rect RectOf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return gfx::Rect{left, top, right, bottom};
}
// Views the plug-in's array in place instead of copying it, which needs both point types to be
// laid out alike. A null array or a count of zero or less becomes an empty span.
std::span<const gfx::Point> PointsOf(const VelmoPoint* points, int32_t count) {
  static_assert(sizeof(VelmoPoint) == sizeof(gfx::Point));
  if (points == nullptr || count <= 0) return {};
  return {reinterpret_cast<const gfx::Point*>(points), static_cast<size_t>(count)};
}

void CanvasSelectPen(VelmoCanvas* c, int32_t width, VelmoColour colour) {
  BindingOf(c).dc.SelectPen(width <= 0 ? gfx::Pen::Null()
                                       : gfx::Pen::Solid(width, IndexOf(colour)));
}
void CanvasSelectBrush(VelmoCanvas* c, int32_t solid, VelmoColour colour) {
  BindingOf(c).dc.SelectBrush(solid != 0 ? gfx::Brush::Solid(IndexOf(colour)) : gfx::Brush::Null());
}
void CanvasMoveTo(VelmoCanvas* c, int32_t x, int32_t y) {
  BindingOf(c).dc.MoveTo(gfx::Point{x, y});
}
void CanvasLineTo(VelmoCanvas* c, int32_t x, int32_t y) {
  BindingOf(c).dc.LineTo(gfx::Point{x, y});
}
void CanvasFillRect(VelmoCanvas* c, int32_t l, int32_t t, int32_t r, int32_t b,
                    VelmoColour colour) {
  BindingOf(c).dc.FillRect(RectOf(l, t, r, b), IndexOf(colour));
}
void CanvasPolygon(VelmoCanvas* c, const VelmoPoint* points, int32_t count) {
  BindingOf(c).dc.Polygon(PointsOf(points, count));
}
void CanvasPolyline(VelmoCanvas* c, const VelmoPoint* points, int32_t count) {
  BindingOf(c).dc.Polyline(PointsOf(points, count));
}
void CanvasPolyBezier(VelmoCanvas* c, const VelmoPoint* points, int32_t count) {
  BindingOf(c).dc.PolyBezier(PointsOf(points, count));
}
void CanvasSetPixel(VelmoCanvas* c, int32_t x, int32_t y, VelmoColour colour) {
  BindingOf(c).dc.SetPixel(x, y, IndexOf(colour));
}
void CanvasInvert(VelmoCanvas* c, int32_t l, int32_t t, int32_t r, int32_t b) {
  BindingOf(c).dc.Invert(RectOf(l, t, r, b));
}
void CanvasIntersectClip(VelmoCanvas* c, int32_t l, int32_t t, int32_t r, int32_t b) {
  BindingOf(c).dc.IntersectClipRect(RectOf(l, t, r, b));
}
void CanvasResetClip(VelmoCanvas* c) {
  BindingOf(c).dc.RemoveClip();
}

// ---- the callbacks ----

int32_t CbIsRunning() {
  // tRecord is set only while CallEntry runs an entry, so a call from elsewhere, such as from
  // inside RegisterCallbacks during a first load, answers 0.
  return tRecord != nullptr && ModuleHost(tRecord).Running() ? 1 : 0;
}
int32_t CbDefineControl(VelmoModule* m, int32_t slot, const char* name, int32_t min, int32_t max,
                        int32_t lo, int32_t hi, int32_t defaultValue, int32_t source, int32_t rate,
                        int32_t animatable) {
  if (m == nullptr) return 0;
  return DefinePlugInControl(AsRecord(m), slot, name != nullptr ? name : "", min, max, lo, hi,
                             defaultValue, source, rate, animatable);
}
int32_t CbControlIsAnimated(VelmoModule* m, int32_t slot) {
  return m != nullptr ? SlotIsAnimated(AsRecord(m), slot) : 0;
}
int32_t CbControlValue(VelmoModule* m, int32_t slot) {
  return m != nullptr ? SlotControlValue(AsRecord(m), slot) : 0;
}
double CbEvaluateControl(VelmoModule* m, int32_t slot) {
  return m != nullptr ? SlotEvaluate(AsRecord(m), slot) : 0.0;
}
int32_t CbRestartControls(VelmoModule* m) {
  if (m == nullptr) return 0;
  ModuleRecord* r = AsRecord(m);
  RandomizeControls(r);
  AnimateControls(r);
  return 1;
}
int32_t CbGetValue(VelmoModule* m, int32_t slot) {
  return m != nullptr ? SlotValue(AsRecord(m), slot) : 0;
}
VelmoCanvas* CbPlaneContext(VelmoModule* m) {
  if (m == nullptr) return nullptr;
  ModuleRecord* r = AsRecord(m);
  // Null is returned when the record has no binding yet, its plane number is out of range or the
  // plane has no pixels, so a plug-in has to test the handle before drawing.
  PlugInBinding* b = r->State<PlugInBinding>();
  if (b == nullptr || r->plane >= kPlaneCount) return nullptr;
  const gfx::Surface& surface = ModuleHost(r).PlaneSurface(r->plane);
  if (surface.pixels == nullptr) return nullptr;
  // The drawing context is rebuilt on each request, so the handle follows the plane's present
  // surface. The canvas itself is reused: a second request returns the same address with refreshed
  // fields.
  b->dc = gfx::DrawContext(surface);
  VelmoCanvas& c = b->canvas;
  c.impl = b;
  c.width = surface.width;
  c.height = surface.height;
  c.stride = surface.stride;
  c.pixels = surface.pixels;
  c.selectPen = CanvasSelectPen;
  c.selectBrush = CanvasSelectBrush;
  c.moveTo = CanvasMoveTo;
  c.lineTo = CanvasLineTo;
  c.fillRect = CanvasFillRect;
  c.polygon = CanvasPolygon;
  c.polyline = CanvasPolyline;
  c.polyBezier = CanvasPolyBezier;
  c.setPixel = CanvasSetPixel;
  c.invert = CanvasInvert;
  c.intersectClip = CanvasIntersectClip;
  c.resetClip = CanvasResetClip;
  return &c;
}
int32_t CbSurfaceWidth() {
  return tRecord != nullptr ? ModuleHost(tRecord).SurfaceWidth() : 0;
}
int32_t CbSurfaceHeight() {
  return tRecord != nullptr ? ModuleHost(tRecord).SurfaceHeight() : 0;
}
VelmoColour CbPaletteColour(int32_t index) {
  return PaletteIndexColour(index);
}

// ---- guarded calls into the plug-in ----

struct EntryCall {
  VelmoModuleEntry entry;
  ModuleRecord* record;
};
int32_t RunEntry(void* arg) {
  const EntryCall* call = static_cast<const EntryCall*>(arg);
  // The void pointer signature is what GuardedCall accepts; the EntryCall it points to lives in
  // CallEntry's frame for the length of the call.
  return call->entry(AsModule(call->record));
}

// Calls one entry with the record current; a crash marks the plug-in faulted.
GuardedResult CallEntry(ModuleRecord* r, VelmoModuleEntry entry) {
  EntryCall call{entry, r};
  // The previous record is put back afterwards, not null, so a plug-in call nested in another
  // leaves the outer one with its own record. This also happens after a crash, because GuardedCall
  // returns then too.
  const ModuleRecord* const outer = tRecord;
  tRecord = r;
  const GuardedResult result = GuardedCall(RunEntry, &call);
  tRecord = outer;
  // The binding must already exist here, which is why LoadPlugIn makes the state before its first
  // CallEntry.
  if (result.Faulted()) r->State<PlugInBinding>()->faulted = true;
  return result;
}

// The record's operation `entry`: nothing once the plug-in crashed or its library is gone; a
// crash now ends the animation with the exception report.
int32_t CallOperation(ModuleRecord* r, VelmoModuleEntry PlugInBinding::*entry) {
  PlugInBinding* b = r->State<PlugInBinding>();
  // The tests run from left to right: the binding is checked for null before its flag and its
  // entry are read. Zero therefore means either that nothing was called or that the plug-in itself
  // returned 0.
  if (b == nullptr || b->faulted || !r->pluginLibrary || b->*entry == nullptr) return 0;
  const GuardedResult result = CallEntry(r, b->*entry);
  if (result.Faulted()) {
    ReportFault(EngineOf(*r), result.faultCode);
    return 0;
  }
  return result.value;
}

// The record's operations receive only the record, so each entry needs its own small function to
// name the binding member that CallOperation should call.
int32_t PlugInDefineControls(ModuleRecord* r) {
  return CallOperation(r, &PlugInBinding::defineControls);
}
int32_t PlugInDraw(ModuleRecord* r) {
  return CallOperation(r, &PlugInBinding::draw);
}
int32_t PlugInAllocate(ModuleRecord* r) {
  return CallOperation(r, &PlugInBinding::allocate);
}
int32_t PlugInInitialize(ModuleRecord* r) {
  return CallOperation(r, &PlugInBinding::initialize);
}
int32_t PlugInFree(ModuleRecord* r) {
  return CallOperation(r, &PlugInBinding::free);
}

struct RegisterCall {
  // Wrapping the function pointer in a struct lets it travel through GuardedCall's void pointer as
  // the address of an object.
  VelmoRegisterCallbacks registerCallbacks;
};
int32_t RunRegister(void* arg) {
  // The plug-in receives these by position, so their order is part of the binary interface and
  // must match VelmoRegisterCallbacks.
  static_cast<const RegisterCall*>(arg)->registerCallbacks(
      CbIsRunning, CbDefineControl, CbControlIsAnimated, CbControlValue, CbEvaluateControl,
      CbRestartControls, CbGetValue, CbPlaneContext, CbSurfaceWidth, CbSurfaceHeight,
      CbPaletteColour);
  return 1;
}

template <typename Fn>
Fn ExportAs(void* address) {
  // A null address stays a null function pointer, which LoadPlugIn relies on for the optional
  // DoAbout.
  return reinterpret_cast<Fn>(address);
}

bool Fail(std::string* error, std::string text) {
  // The result is false in every case, so a caller can store the reason and leave in one return
  // statement; callers that pass no string simply lose the text.
  if (error != nullptr) *error = std::move(text);
  return false;
}

std::string FaultText(const char* library, const char* during, uint32_t code) {
  char text[256];
  // A long library name is cut to fit the buffer, still with a terminating zero. Code 11 is
  // printed as 0x0000000B.
  std::snprintf(text, sizeof text, "the plug-in library \"%s\" crashed in %s (exception 0x%08X)",
                library, during, code);
  return text;
}

}  // namespace

uint32_t PaletteIndexColour(int32_t index) {
  // Index 5 gives 0x10FF0005. Higher bits are dropped, so 65536 gives the same value as 0, and -1
  // gives 0x10FFFFFF.
  return 0x10FF0000u | (static_cast<uint32_t>(index) & 0xFFFFu);
}

std::string MissingExportText(const char* exportName) {
  return std::string(
             "This plug-in module does not export a required entry point.\n\nPlease inform the "
             "developer of this plug-in module that the '") +
         exportName + "' entry point has not been properly exported.";
}

void SetMissingExportReport(Context& ctx, MissingExportReport report) {
  ctx.displays.reportMissingExport = std::move(report);
}

void* ReportMissingExport(Context& ctx, const LibraryHandle& library, const char* exportName) {
  void* address = library.Symbol(exportName);
  // An empty report function keeps this silent; the caller still gets null and decides whether the
  // load fails.
  if (address == nullptr && ctx.displays.reportMissingExport)
    ctx.displays.reportMissingExport(kMissingExportCaption, MissingExportText(exportName));
  return address;
}

bool LoadPlugIn(Context& ctx, ModuleRecord* record, std::string* error) {
  if (record == nullptr || record->pluginPath[0] == '\0')
    return Fail(error, "the Plug-In module names no library");
  const char* name = record->pluginPath;
  // The name is checked before it is joined to the folder, since a name with path parts could
  // otherwise lead outside the plug-ins folder.
  if (!IsPlainPlugInName(name))
    return Fail(error,
                std::string("\"") + name + "\" is not a file name inside the plug-ins folder");
  const std::string path = std::string(ctx.folders.plugins) + "/" + name;
  if (!record->pluginLibrary.Open(path.c_str())) {
    // dlerror is read straight after the failed open, because a later dl call would replace its
    // message; it can also be null, hence the fallback text.
    const char* why = dlerror();
    return Fail(error, "the plug-in library " + path +
                           " could not be loaded: " + (why != nullptr ? why : "unknown reason"));
  }
  const LibraryHandle& library = record->pluginLibrary;
  // Entries are collected in a local binding first, so the record gets its state only after every
  // required export has been found.
  PlugInBinding binding;
  struct Required {
    const char* exportName;
    VelmoModuleEntry PlugInBinding::*entry;
  };
  for (const Required& r : {Required{"DoDrawFrame", &PlugInBinding::draw},
                            Required{"DoPreInitialize", &PlugInBinding::allocate},
                            Required{"DoInitialize", &PlugInBinding::initialize},
                            Required{"DoClose", &PlugInBinding::free}}) {
    // The first missing export ends the load, so the user sees one message even when several are
    // absent.
    void* address = ReportMissingExport(ctx, library, r.exportName);
    if (address == nullptr)
      return Fail(error, "the plug-in library " + path + " does not export '" + r.exportName + "'");
    binding.*r.entry = ExportAs<VelmoModuleEntry>(address);
  }
  // DoAbout is optional: it is looked up directly, without a report, and its absence leaves the
  // operation null.
  record->ops.about = ExportAs<ModuleOp>(library.Symbol("DoAbout"));
  record->moduleLists = &ctx.lists;

  void* registerAddress = ReportMissingExport(ctx, library, "RegisterCallbacks");
  if (registerAddress == nullptr)
    return Fail(error, "the plug-in library " + path + " does not export 'RegisterCallbacks'");
  RegisterCall registerCall{ExportAs<VelmoRegisterCallbacks>(registerAddress)};
  // This goes through GuardedCall and not CallEntry, because CallEntry marks a crash in the
  // record's binding, which does not exist yet.
  const GuardedResult registered = GuardedCall(RunRegister, &registerCall);
  if (registered.Faulted())
    return Fail(error, FaultText(name, "RegisterCallbacks", registered.faultCode));

  void* defineAddress = ReportMissingExport(ctx, library, "DoPreInitializeControls");
  if (defineAddress == nullptr)
    return Fail(error,
                "the plug-in library " + path + " does not export 'DoPreInitializeControls'");
  binding.defineControls = ExportAs<VelmoModuleEntry>(defineAddress);

  // From here on the state exists, so the plug-in can be entered through CallEntry and can ask for
  // its plane context.
  PlugInBinding* bound = MakeState<PlugInBinding>(record);
  if (bound == nullptr) return Fail(error, "out of memory");
  bound->draw = binding.draw;
  bound->allocate = binding.allocate;
  bound->initialize = binding.initialize;
  bound->free = binding.free;
  bound->defineControls = binding.defineControls;

  // The marks are cleared before the plug-in defines its controls, so that slots left from an
  // earlier definition do not count as used.
  for (int32_t& used : record->controls.used) used = 0;
  // CallEntry is used instead of CallOperation so that a crash here becomes a failed load with its
  // own text and not a fault reported to the engine.
  const GuardedResult defined = CallEntry(record, bound->defineControls);
  if (defined.Faulted())
    return Fail(error, FaultText(name, "DoPreInitializeControls", defined.faultCode));
  // Strength comes after the plug-in's own controls and only if they were defined without a crash.
  // It ranges from -10 to 10 and starts at 1.
  DefinePlugInControl(record, -1, "Strength", -10, 10, -10, 10, 1, 0, 10, 1);
  // These operations are bound last, so a load that failed on the way has not attached them to the
  // record.
  record->ops.defineControls = PlugInDefineControls;
  record->ops.draw = PlugInDraw;
  record->ops.allocate = PlugInAllocate;
  record->ops.initialize = PlugInInitialize;
  record->ops.free = PlugInFree;
  return true;
}

std::vector<PlugInMenuItem> FillPlugInMenu(const Context& ctx) {
  std::vector<PlugInMenuItem> items;
  if (ctx.folders.plugins[0] == '\0') return items;
  for (const FileMatch& m : ListMatches(std::string(ctx.folders.plugins) + "/" + kPlugInPattern))
    items.push_back(
        PlugInMenuItem{kFirstPlugInCommand + static_cast<int32_t>(items.size()), m.name});
  return items;
}

}  // namespace velmo
