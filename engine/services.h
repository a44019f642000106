// The services table: everything the engine asks of the layers above it (the settings, the
// settings store, the display store), as plain function pointers that the run mode fills
// when it starts a run, the way a platform backend fills its function table. An entry left
// empty has the fallback its comment names, so the engine runs on its own (tests, benches).
#pragma once

#include <cstdint>

namespace velmo {

struct Engine;

// The run-time settings the engine reads, as they stand now.
struct LoopSettings {
  int32_t detail = 500;        // "Detail", 20..500
  int32_t speed = 0;           // "Speed", 0..30
  int32_t blankTimeout = 241;  // "BlankTimeout", minutes, 241 = never
  int32_t homingRate = 10;     // "HomingRate"
  int32_t slowCpu = 0;         // "SlowCPU"
  int32_t autoRun = 0;         // "AutoRun"
  int32_t primaryOnly = 0;     // "PrimaryOnly"
  int32_t priority = 64;       // "Priority": 64 low, 32 normal
  int32_t brightness = 100;    // "Brightness": percent, for the Plane module
};
struct EngineServices {
  // The run-time settings. Empty: LoopSettings' defaults.
  LoopSettings (*readSettings)(const Engine& engine) = nullptr;
  // Stores the exception report as "Exception" in the program's settings key. Empty: the
  // report is kept in AnimationState::lastReport only.
  void (*storeException)(Engine& engine, const char* report) = nullptr;
};

}  // namespace velmo
