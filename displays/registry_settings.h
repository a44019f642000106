// The program's settings in the settings store: the program's key under the current user
// ("Control Panel\Screen Saver.Velmo"), the run-time settings read and written as a set,
// the single-value helpers every part of the program uses, the suggested image quality
// and the program version.
//
// At start-up a run mode calls StartProgramSettings (first run, start-up values, data
// folders); the animation start calls GetRegistrySettings.
#pragma once

#include "platform/export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/settings_store.h"

namespace velmo {

struct Context;

// The key name of the program's key and the key path it forms.
constexpr const char kProgramKeyName[] = "Screen Saver.Velmo";
constexpr const char kProgramKeyFormat[] = "Control Panel\\%s";
// Where the grace period lives (local-machine root, the Windows NT form of the key) and its
// value name.
constexpr const char kWinlogonKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr const char kGracePeriodName[] = "ScreenSaverGracePeriod";
// The value holding the video mode of the first display device (a 156-byte mode record).
constexpr const char kPrimaryDeviceName[] = "\\\\.\\Display1";
constexpr uint32_t kModeRecordSize = 156;
constexpr uint32_t kModeRecordBitsOffset = 104;  // bits per pixel (32-bit) in the record

// The run-time settings. Member initialisers are the start-up values. "Detail" and
// "Speed" are changed by the window thread while the animation thread reads them.
struct RuntimeSettings {
  int32_t priority = 64;           // "Priority": 64 idle, 32 normal
  int32_t preview = 1;             // "Preview": quick preview in the configuration sheet
  int32_t slowCpu = 0;             // "SlowCPU": lower quality while syncing (mirrored in the block)
  int32_t showInfo = 1;            // "ShowInfo": track info overlay
  int32_t showName = 0;            // "ShowName": seconds the title shows, 0..120
  int32_t brightness = 100;        // "Brightness": percent, 0..200
  int32_t autoRun = 0;             // "AutoRun": start the sound analyser
  int32_t autoGain = 0;            // "AutoGain": sound gain adjust (mirrored in the block)
  int32_t blankTimeout = 241;      // "BlankTimeout": minutes, 241 = never
  int32_t captureScale = 100;      // "CaptureScale": percent, 1..100
  int32_t captureTile = 0;         // "CaptureTile"
  int32_t homingRate = 10;         // "HomingRate": 0..1000, 1000 = off
  int32_t durationMod = 0;         // "DurationMod": seconds added to every Duration, -100..100
  int32_t disableMouse = 0;        // "DisableMouse"
  int32_t primaryOnly = 0;         // "PrimaryOnly"
  int32_t showTime = 0;            // "ShowTime": clock overlay
  uint32_t timeColor = 0xFFFFFF;   // "TimeColor": 0x00BBGGRR
  std::atomic<int32_t> detail{0};  // "Detail": surface width in units of 4 pixels, 20..500
  std::atomic<int32_t> speed{0};   // "Speed": frame pacing, 0..30
  int32_t gracePeriod = 7;         // "ScreenSaverGracePeriod": seconds, 0..900
  int32_t threads = 1;             // "Threads": threads drawing each frame, 1..64
};

// Program-wide bookkeeping of the settings store and the hooks that stand for the system.
struct RegistryState {
  char keyName[64] = "Screen Saver.Velmo";  // copied again by SetStartupValues
  int32_t programKeyExisted = 0;            // the program's key existed at start-up
  int32_t firstRun = 0;                     // EnsureFirstRun created the key in this process
  uint16_t version[2] = {0, 0};             // major, minor (ProgramVersionFromDate)
  SettingsStore store;
};

// ---- the program's key ----

// "Control Panel\Screen Saver.Velmo" (from the key name in ctx.registry).
VELMO_EXPORT std::string ProgramKeyPath(const Context& ctx);

// Zero-fills buffer, then reads the value of the program's key into it: 1 on success, 0
// when the key or value is missing or the value does not fit the buffer (a string value
// must fit with its terminator); the buffer then stays zero. Types are not checked.
VELMO_EXPORT int32_t ReadSetting(Context& ctx, const char* name, uint32_t type, void* buffer,
                                 uint32_t size);
// Writes (size > 0) or deletes (size 0) a value of the existing program's key; never
// creates the key. 1 when the key exists, else 0 and nothing written.
VELMO_EXPORT int32_t WriteSetting(Context& ctx, const char* name, uint32_t type, const void* data,
                                  uint32_t size);
// Creates a key under the current user (1).
int32_t CreateProgramKey(Context& ctx, const char* keyPath);
// 1 when the key under the current user exists.
int32_t ProgramKeyExists(Context& ctx, const char* keyPath);
// Deletes a key with all its subkeys, depth first. 1010 for an empty path (nothing
// deleted), else the status (0 = success, 2 = missing).
int32_t DeleteKeyTree(Context& ctx, RegistryRoot root, const char* keyPath);

// Strings of the program's key: ReadSetting into a text buffer; WriteSetting with the
// terminator counted.
int32_t ReadTextSetting(Context& ctx, const char* name, char* buffer, uint32_t size);
VELMO_EXPORT int32_t WriteTextSetting(Context& ctx, const char* name, const char* text);
// A DWORD of the program's key (0 when missing, then the result is 0).
VELMO_EXPORT int32_t ReadDwordSetting(Context& ctx, const char* name, uint32_t* value);
int32_t WriteDwordSetting(Context& ctx, const char* name, uint32_t value);

// ---- generic helpers on any root; each opens (or creates) the key itself ----

// Writes a DWORD, creating the key. 1 on success.
VELMO_EXPORT int32_t WriteDwordToKey(Context& ctx, RegistryRoot root, const char* keyPath,
                                     const char* name, uint32_t value);
// Reads a value of an existing key as ReadSetting does. 1 on success.
int32_t ReadValueFromKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t type, void* buffer, uint32_t size);
// Writes a string (terminator counted), creating the key. 1 on success.
int32_t WriteStringToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         const char* text);
// Reads a DWORD of an existing key (0 when missing). 1 on success.
int32_t ReadDwordFromKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t* value);
// Writes a 4-byte value of the given type, creating the key. 1 on success.
int32_t WriteTyped4ToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                         uint32_t type, uint32_t value);
// Writes a value of any type and size, creating the key. 1 on success.
int32_t WriteValueToKey(Context& ctx, RegistryRoot root, const char* keyPath, const char* name,
                        uint32_t type, const void* data, uint32_t size);

// ---- the run-time settings ----

// Start-up values: every settings field to its start-up value, the grace period to 7,
// the display-wide state cleared, the key name copied, whether the program's key existed
// remembered, then the key created.
void SetStartupValues(Context& ctx);
// Reads the run-time settings in their stored order (see the source for the rules).
void ReadRegistrySettings(Context& ctx);
// Writes the run-time settings, the grace period and "Speed".
VELMO_EXPORT void SaveRegistrySettings(Context& ctx);
// Start of the animation and of the configuration sheet: defaults, then (when the program's
// key existed) the start-up display and the settings.
VELMO_EXPORT void GetRegistrySettings(Context& ctx);
// Copies "SlowCPU" and "AutoGain" into the sound block, as the settings reader does.
VELMO_EXPORT void MirrorSettingsToSoundBlock(Context& ctx);

// The display half of GetRegistrySettings, done with the display files:
// LoadStartupDisplay makes the default displays when the settings folder holds none and
// loads "Active" (falling back to "[R] Saved Sound Settings"); EnsureDrawableDisplay,
// called after the settings are read, makes a Random display when nothing could be loaded.
void LoadStartupDisplay(Context& ctx);
void EnsureDrawableDisplay(Context& ctx);

// Suggested "Detail", 40..500, from the processor clock and the colour depth of the stored
// (else the current) video mode.
VELMO_EXPORT int32_t SuggestDetail(Context& ctx);
// The processor clock in MHz measured with the time-stamp counter against the monotonic
// clock (x86-64 only), 0 when it cannot be measured. *family (may be null) gets the
// processor family, 0 when unknown.
int32_t MeasureCpuMhz(int32_t* family);
// Monitors the system reports (the hook, else 1).
int32_t MonitorCount(Context& ctx);
// 1 when the command line (ctx.commandLine) holds a preview or launcher switch: "/p",
// "/P<ID>", "/p:<ID>" or "/l" in any case, as an argument of its own (a path such as
// /usr/local/bin/velmo is not one).
VELMO_EXPORT int32_t IsPreviewCommandLine(const Context& ctx);

// ---- program version ----

struct ProgramVersion {
  uint16_t major = 0;  // the build year
  uint16_t minor = 0;  // 100 * month + day
};
// From a build date "YYYY-MM-DD" or "Mmm DD YYYY" ("May 22 2005" gives 2005, 522).
ProgramVersion ProgramVersionFromDate(const char* date);
// The version of this build.
VELMO_EXPORT ProgramVersion BuildVersion();
// "v%04d.%04d" ("v2005.0522").
VELMO_EXPORT std::string VersionText(ProgramVersion version);

}  // namespace velmo
