// The program context's services for the engine: the settings it reads, where its
// exception report goes and the plug-in loader.
#include "displays/context.h"

#include "displays/plugin_loader.h"
#include "engine/frame_loop.h"

namespace velmo {
namespace {

// Connects the engine to the state above it: the constructor puts three free functions in the
// services table, and each casts the Engine it is given down to its Context through ProgramOf.
// That cast is unchecked, so they may run only on an engine that is part of a Context.
LoopSettings ReadRuntimeSettings(const Engine& engine) {
  const RuntimeSettings& s = ProgramOf(engine).settings;
  LoopSettings out;
  out.detail = s.detail.load(std::memory_order_relaxed);
  out.speed = s.speed.load(std::memory_order_relaxed);
  out.blankTimeout = s.blankTimeout;
  out.homingRate = s.homingRate;
  out.slowCpu = s.slowCpu;
  out.autoRun = s.autoRun;
  out.primaryOnly = s.primaryOnly;
  out.priority = s.priority;
  out.brightness = s.brightness;
  out.threads = s.threads;
  return out;
}

bool LoadPlugInRecord(Engine& engine, ModuleRecord* record) {
  Context& ctx = ProgramOf(engine);
  std::string why;
  if (LoadPlugIn(ctx, record, &why)) return true;
  ctx.displays.lastError = why;
  return false;
}

void StoreExceptionSetting(Engine& engine, const char* report) {
  WriteTextSetting(ProgramOf(engine), "Exception", report);
}

}  // namespace

Context::Context() {
  services.readSettings = ReadRuntimeSettings;
  services.storeException = StoreExceptionSetting;
  services.loadPlugIn = LoadPlugInRecord;
}

Context::~Context() {
  // A destructor body runs before the members are destroyed, so settings and displays still exist
  // while the thread stops.
  StopAnimationThread(*this);
}

}  // namespace velmo
