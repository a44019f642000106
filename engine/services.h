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
  int32_t threads = 1;         // "Threads": threads of the frame's row loops, 1..64
};
struct ModuleRecord;

// Every entry gets the engine it serves; `host` is the run mode's own state (its overlays,
// its capture folders, its render options), for entries that need more than the program
// context. An empty entry does what its comment says.
struct EngineServices {
  void* host = nullptr;

  // ---- settings and the settings store ----
  // The run-time settings. Empty: LoopSettings' defaults.
  LoopSettings (*readSettings)(const Engine& engine) = nullptr;
  // Stores the exception report as "Exception" in the program's settings key. Empty: the
  // report is kept in AnimationState::lastReport only.
  void (*storeException)(Engine& engine, const char* report) = nullptr;

  // ---- the display store ----
  // Set-up step 4: read the settings and load the display to show. Empty: the lists stay as
  // they are. False when set-up cannot go on (the thread then closes).
  bool (*loadDisplay)(Engine& engine) = nullptr;
  // Set-up step 6 and the preview reload: start the loaded display (name null) or load and
  // start the named one. Empty: clamp, Allocate and Initialize every complete record.
  void (*switchDisplay)(Engine& engine, const char* name) = nullptr;
  // Frame step 11: save the running display as a new display file. Empty: nothing.
  void (*captureDisplay)(Engine& engine) = nullptr;
  // Loads the library of a Plug-In record (its pluginPath already checked to be a plain file
  // name in the plug-ins folder); true when it loaded with every required entry. Empty: a
  // Plug-In section loads when its library file exists, as an inert record.
  bool (*loadPlugIn)(Engine& engine, ModuleRecord* record) = nullptr;

  // ---- the saver window ----
  // Frame step 3: update the overlay windows. Empty: nothing.
  void (*updateOverlays)(Engine& engine) = nullptr;
  // StopAnimationThread's last step: close the overlay windows. Empty: nothing.
  void (*closeOverlays)(Engine& engine) = nullptr;
  // Frame steps 12 and 13: capture the screen or the wallpaper. Empty: nothing.
  void (*captureScreen)(Engine& engine) = nullptr;
  void (*captureWallpaper)(Engine& engine) = nullptr;
  // Set-up step 10 and after a surface reopen: restart the frame-rate count. Empty: nothing.
  void (*restartFrameCount)(Engine& engine) = nullptr;

  // ---- the system ----
  // Set-up step 8: start the sound application; true when started. Empty: not started.
  bool (*startSoundApplication)(Engine& engine) = nullptr;
  // Set-up step 9: set the process priority class (64 low, 32 normal). Empty: the nice value
  // is left alone.
  void (*setPriority)(Engine& engine, int32_t priorityClass) = nullptr;
  // Number of monitors. Empty: 1 (not known).
  int32_t (*monitorCount)(const Engine& engine) = nullptr;
  // Bits per pixel times planes of the current screen. Empty: 32.
  int32_t (*screenBits)(const Engine& engine) = nullptr;
  // Processor clock in MHz (and family). Empty: measured.
  int32_t (*cpuMhz)(const Engine& engine, int32_t* family) = nullptr;
};

}  // namespace velmo
