// The analyser's registration and status in the settings store, and starting it as a
// detached process (double fork, new session) so that no caller ever waits for or reaps it.
#include "soundapps/sound_apps.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "displays/context.h"
#include "engine/analyser_liveness.h"
#include "engine/sound_block.h"

namespace velmo {

namespace {

void Say(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string StringValue(const StoreValue& v) {
  std::string s(v.data.begin(), v.data.end());
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// Runs argv[0] with argv, detached: the caller neither waits for it nor leaves a zombie.
// With `wait`, runs it in the foreground instead and returns its exit status in *status.
bool Spawn(const std::vector<std::string>& argv, bool wait, int* status, std::string* error) {
  std::vector<char*> args;
  std::vector<std::string> owned = argv;
  for (std::string& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    Say(error, std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here: the parent may have threads.
    if (!wait) {
      setsid();
      if (fork() != 0) _exit(0);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) dup2(null, 0);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int st = 0;
  while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
  }
  if (wait) {
    if (WIFEXITED(st) && WEXITSTATUS(st) == 127) {
      Say(error, std::string("cannot run ") + argv[0]);
      return false;
    }
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  return true;
}

// Clears quitRequest in the existing shared block (none is created).
void ClearQuitRequest() {
  const int fd = shm_open(SoundBlockName().c_str(), O_RDWR, 0);
  if (fd < 0) return;
  void* p = mmap(nullptr, kSoundBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return;
  static_cast<SoundBlock*>(p)->quitRequest = 0;
  munmap(p, kSoundBlockSize);
}

}  // namespace

uint32_t AnalyserVersion(SettingsStore& store) {
  StoreValue v;
  if (store.QueryValue(RegistryRoot::CurrentUser, kAnalyserKey, "StructVer", &v) != kRegOk ||
      v.data.size() < 4)
    return 0;
  return static_cast<uint32_t>(v.data[0] | v.data[1] << 8);
}

int32_t WinAmpPluginInstalled(SettingsStore&) {
  return 0;
}

std::string AnalyserPath(SettingsStore& store) {
  StoreValue v;
  if (store.QueryValue(RegistryRoot::LocalMachine, kAnalyserKey, "", &v) != kRegOk) return "";
  return StringValue(v);
}

bool RegisterAnalyser(SettingsStore& store, const std::string& programPath, std::string* error) {
  const uint32_t version = kSoundBlockVersion;
  if (store.SetValue(RegistryRoot::CurrentUser, kAnalyserKey, "StructVer", kRegDword, &version,
                     sizeof version, true) != kRegOk ||
      store.SetValue(RegistryRoot::LocalMachine, kAnalyserKey, "", kRegSz, programPath.c_str(),
                     programPath.size() + 1, true) != kRegOk) {
    Say(error, "cannot register the analyser in the settings store " + store.Folder().string());
    return false;
  }
  return true;
}

bool AnalyserRunning() {
  SoundBlock block;
  std::string why;
  if (!PeekSoundBlock(&block, &why)) return false;
  if (block.blockSize != kSoundBlockSize || block.blockVersion != kSoundBlockVersion) return false;
  return block.soundActive != 0 && !ClearStaleSoundActive(block);
}

std::string SoundStatusText(SettingsStore& store, bool running, const char* programTitle) {
  const uint32_t version = AnalyserVersion(store);
  const bool plugin = WinAmpPluginInstalled(store) != 0;
  if (version == 0 && !plugin)
    return "Sonivar has not been installed -- sound synchronization is unavaliable!";
  if (version == 0)
    return "Sound synchronized visuals are available when running via WinAMP's visualization "
           "interface.";
  if (version != kSoundBlockVersion)
    return std::string(
               "A version of Sonivar is installed that is not compatible with this "
               "version of ") +
           programTitle +
           ".  Please download the latest versions of both packages from Orbicant at " +
           kMakerWebAddress + ".";
  if (!running) return "Sonivar must be running in order for sound synchronization to function.";
  return std::string("The present versions of ") + programTitle +
         " and Sonivar will function together to provide sound synchronization.";
}

bool LaunchAnalyser(SettingsStore& store, bool autostart, bool fullScreen, std::string* error) {
  const std::string path = AnalyserPath(store);
  if (path.empty()) {
    Say(error, "no analyser is registered");
    return false;
  }
  if (path[0] != '/') {
    Say(error, "the registered analyser path is not absolute: " + path);
    return false;
  }
  if (autostart && !fullScreen) {
    Say(error, "the analyser starts by itself only for a full-screen run");
    return false;
  }
  std::vector<std::string> argv{path};
  if (autostart) argv.push_back("/PPLAY");
  return Spawn(argv, false, nullptr, error);
}

bool StartAnalyserForSaverRun(Context& ctx, bool fullScreen) {
  if (ctx.settings.autoRun == 0 || AnalyserRunning()) return false;
  return LaunchAnalyser(ctx.registry.store, true, fullScreen);
}

bool InstallAnalyser(bool /*defaultCd*/, bool /*defaultMedia*/, const std::string& folder,
                     const std::string& setupFolder, std::string* error) {
  const std::string program = setupFolder + "/sonivar";
  if (access(program.c_str(), X_OK) != 0) {
    Say(error, "no analyser to install in " + setupFolder);
    return false;
  }
  ClearQuitRequest();
  int status = 0;
  if (!Spawn({program, "--install", folder}, true, &status, error)) return false;
  if (status != 0) {
    Say(error, program + " --install " + folder + " failed with status " + std::to_string(status));
    return false;
  }
  return true;
}

std::string OfferedAnalyserFolder(SettingsStore& store, const std::string& programFiles) {
  const std::string path = AnalyserPath(store);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 2) return path.substr(0, slash);
  return programFiles + "/Sonivar";
}

}  // namespace velmo
