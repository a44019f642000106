// Finding, registering, starting and installing the sound analyser (sonivar), and the Sound
// page's status text. The analyser registers itself in the settings store:
//   HKEY_CURRENT_USER  "Software\Sonivar"  "StructVer"  DWORD, the block version it speaks
//   HKEY_LOCAL_MACHINE "Software\Sonivar"  default      its program's full path
// The media-player plug-in route has no counterpart here: WinAmpPluginInstalled is always 0,
// so the texts and page states for its absence apply.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <string>

#include "platform/settings_store.h"

namespace velmo {

struct Context;

constexpr const char* kAnalyserKey = "Software\\Sonivar";
constexpr const char* kProgramTitle = "The Velmaric Screen Saver";
// The web address quoted by the status text for an incompatible analyser.
constexpr const char* kMakerWebAddress = "https://velmo.example.org";

// The low 16 bits of "StructVer" under HKEY_CURRENT_USER "Software\Sonivar"; 0 when missing.
VELMO_EXPORT uint32_t AnalyserVersion(SettingsStore& store);
// Always 0: no media-player plug-in exists for this system.
VELMO_EXPORT int32_t WinAmpPluginInstalled(SettingsStore& store);
// The analyser's program path from HKEY_LOCAL_MACHINE "Software\Sonivar"; empty when unset.
VELMO_EXPORT std::string AnalyserPath(SettingsStore& store);
// Writes both registration values for the analyser at `programPath`. False with the reason.
VELMO_EXPORT bool RegisterAnalyser(SettingsStore& store, const std::string& programPath,
                                   std::string* error);

// True while an analyser feeds the shared block: soundActive set and not stale. Never
// creates the block.
VELMO_EXPORT bool AnalyserRunning();

// The Sound page's status text (first match wins: not installed, plug-in only, incompatible
// version, not running, working together). `running` is AnalyserRunning() as the caller saw it.
VELMO_EXPORT std::string SoundStatusText(SettingsStore& store, bool running,
                                         const char* programTitle = kProgramTitle);

// Starts the registered analyser, not waiting for it. With autostart it starts capture (the
// " /PPLAY" form) and only when `fullScreen` (a saver run, not a preview). The program is run
// directly, never through a shell, and only when the path is absolute. False when nothing was
// started (the reason in *error when not null).
VELMO_EXPORT bool LaunchAnalyser(SettingsStore& store, bool autostart, bool fullScreen,
                                 std::string* error = nullptr);

// "AutoRun" at the start of a saver run: when set and no analyser runs, starts it as
// LaunchAnalyser(autostart) does. The saver shell calls this from its services table's
// startSoundApplication; true when the analyser was started (the saver then asks it to quit
// at its end).
VELMO_EXPORT bool StartAnalyserForSaverRun(Context& ctx, bool fullScreen);

// Runs the analyser's own installer: `setupFolder`/sonivar --install FOLDER, after clearing
// the shared block's quitRequest. The default-player flags have no counterpart (sonivar is
// no CD or media player) and are accepted and ignored. Waits for it; false with the reason.
bool InstallAnalyser(bool defaultCd, bool defaultMedia, const std::string& folder,
                     const std::string& setupFolder, std::string* error);
// The folder the installer offers: that of the registered path (kept only when longer than
// two characters), else `programFiles` + "/Sonivar".
std::string OfferedAnalyserFolder(SettingsStore& store, const std::string& programFiles);

}  // namespace velmo
