// sonivar: the sound analyser. Parses the command line, registers itself as the analyser in
// the settings store, opens and locks the shared sound block, and runs the feed. Stop
// signals clear soundActive at once; for a kill or a crash, readers see the block's lock
// released and treat the values as stale (engine/analyser_liveness.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/analyser_liveness.h"
#include "engine/sound_analysis.h"
#include "engine/sound_block.h"
#include "platform/settings_store.h"
#include "sonivar/audio_input.h"
#include "sonivar/feed.h"
#include "soundapps/sound_apps.h"

namespace velmo::sonivar {

namespace {

namespace fs = std::filesystem;

// Turns the command line into a printed text, an install or a run of the feed. For a run, Main
// opens the input first, then the shared block, and takes the lock before it sets any field there.
// It then publishes the block to the signal handler, installs the handlers and calls RunFeed;
// afterwards it withdraws the pointer, clears the marker and releases the lock. The handler and
// the feed share stopRequested, which is how a signal ends the loop.
constexpr const char* kHelp =
    "usage: sonivar [--device SOURCE] [--no-player] [FILE | - [--rate HZ] [--channels 1|2]]\n"
    "       sonivar --install FOLDER | --help | --version\n"
    "\n"
    "Analyses sound into the shared sound block that Velmo's displays follow: left and right\n"
    "volume and 16 frequency bands (150Hz .. 18KHz), written 50 times a second, with the\n"
    "track texts of the playing media player (MPRIS) where a session bus exists.\n"
    "\n"
    "  (no FILE)          capture what the system plays: the default output's monitor on the\n"
    "                     PulseAudio server (or PipeWire's PulseAudio service); PULSE_SERVER\n"
    "                     chooses another server\n"
    "  --device SOURCE    capture from the named source instead (see 'pactl list sources')\n"
    "  FILE               analyse an audio file (WAVE, FLAC, Ogg, MP3, ...) in real time, then "
    "end\n"
    "  -                  analyse raw PCM from standard input: signed 16-bit little-endian,\n"
    "                     interleaved, 2 channels at 48000 Hz unless --channels and --rate say\n"
    "                     otherwise; ends at the end of the input\n"
    "  --no-player        leave the media players alone (no track texts, no player keys)\n"
    "  --install FOLDER   copy this program into FOLDER and register it there\n"
    "  /PPLAY             start capturing (the saver's automatic start); the same as no FILE\n"
    "\n"
    "The saver's keys reach the player: Left and Right change the track, Up and Down the\n"
    "volume, digits 0-9 seek to that tenth of the track; F11 and F12 smooth the levels less or\n"
    "more. SIGINT, SIGTERM and SIGHUP end it with the block marked inactive.\n";

struct Options {
  std::string device;
  std::string file;  // "-" for standard input
  std::string install;
  uint32_t rate = 48000;
  int channels = 2;
  bool player = true;
};

// Returns the status it was given, so a caller can report and leave in one statement. Main uses 2
// for a bad command line and 1 for what fails later.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "sonivar: %s\n", message.c_str());
  return status;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so the loop does not
    // read the value as an option. After `--rate -5` the value is -5, which the range check
    // refuses.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--device") {
      if (!value(&o->device)) return false;
    } else if (a == "--install") {
      if (!value(&o->install)) return false;
    } else if (a == "--rate") {
      if (!value(&v)) return false;
      char* end = nullptr;
      const long r = std::strtol(v.c_str(), &end, 10);
      // The end test refuses trailing text such as 48k. An empty value parses as 0 and falls below
      // the range, and a number too large for long is capped by strtol and lies above it.
      if (*end != '\0' || r < 1000 || r > 768000) {
        *error = "bad value for --rate: " + v;
        return false;
      }
      o->rate = static_cast<uint32_t>(r);
    } else if (a == "--channels") {
      if (!value(&v)) return false;
      if (v != "1" && v != "2") {
        *error = "--channels takes 1 or 2: " + v;
        return false;
      }
      o->channels = v == "1" ? 1 : 2;
    } else if (a == "--no-player") {
      // The /PPLAY test below has to come before the FILE test: the word has no leading dash and
      // would be taken for a file name.
      o->player = false;
    } else if (a == "/PPLAY" || a == "/pplay") {
      // The saver's automatic start: capture, as without arguments.
    } else if (a == "-" || a.rfind("-", 0) != 0) {
      if (!o->file.empty()) {
        *error = "one FILE only, got also " + a;
        return false;
      }
      o->file = a;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  if (!o->device.empty() && !o->file.empty()) {
    *error = "--device captures from the sound server; it cannot go with a FILE";
    return false;
  }
  return true;
}

// Reads the link the kernel keeps to the running program, so the result does not depend on argv[0]
// or the PATH. Empty when the link cannot be read.
std::string OwnPath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// The flag is set before the block is touched: RunFeed tests it once more just before WriteLevels,
// and so does not overwrite the cleared soundActive on that pass.
void OnStopSignal(int) {
  stopRequested = 1;
  SoundBlock* b = signalBlock;
  if (b != nullptr) b->soundActive = 0;  // a plain store: safe in a handler
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the loop sees the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A write to a socket or pipe whose other end has closed then fails with an error, where the
  // default action would end the process.
  signal(SIGPIPE, SIG_IGN);
}

int Install(const std::string& folder) {
  const std::string self = OwnPath();
  if (self.empty()) return Fail(1, "cannot find this program's own file");
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path target = fs::absolute(fs::path(folder) / "sonivar", ec);
  if (ec) return Fail(1, "cannot make the folder " + folder + ": " + ec.message());
  // Run from its installed place, the program would be copying its file onto itself; that step is
  // skipped and only the registration is done.
  if (fs::path(self) != target) {
    fs::copy_file(self, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail(1, "cannot copy sonivar to " + target.string() + ": " + ec.message());
  }
  SettingsStore store;
  std::string error;
  if (!RegisterAnalyser(store, target.string(), &error)) return Fail(1, error);
  std::printf("%s\n", target.c_str());
  return 0;
}

// ParseOptions has already refused a device together with a file, so the order of these tests
// hides no choice. The rate and channels count only for standard input, and an empty device means
// the default output's monitor.
std::unique_ptr<AudioInput> OpenInput(const Options& o, std::string* error) {
  if (o.file == "-") return OpenRawInput(o.rate, o.channels);
  if (!o.file.empty()) return OpenFileInput(o.file, error);
  return OpenServerInput(o.device, error);
}

}  // namespace

int Main(int argc, char** argv) {
  Options o;
  std::string error;
  // A scan of its own ahead of ParseOptions, so --help and --version work even beside arguments
  // that would be refused.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("sonivar %s\n", VELMO_VERSION);
      return 0;
    }
  }
  if (!ParseOptions(argc, argv, &o, &error)) return Fail(2, error + "\n" + kHelp);
  if (!o.install.empty()) return Install(o.install);

  std::unique_ptr<AudioInput> input = OpenInput(o, &error);
  if (!input) return Fail(1, error);

  SoundBlockView view;
  if (!OpenSoundBlock(view, &error)) return Fail(1, error);
  AnalyserLock lock;
  if (!lock.Acquire(&error)) return Fail(1, error);
  SoundBlock& block = *view.get();

  SettingsStore store;
  store.SetReporter({[](void*, const char* line) { std::fprintf(stderr, "sonivar: %s\n", line); }});
  const std::string self = OwnPath();
  // Writes the store only when it names another path than this program's. A failure is just
  // reported, since the analysis does not depend on being registered.
  if (!self.empty() && AnalyserPath(store) != self && !RegisterAnalyser(store, self, &error))
    std::fprintf(stderr, "sonivar: %s; the Sound page will not find it\n", error.c_str());

  block.analyserVersion[0] = 1;
  block.analyserVersion[1] = 0;
  // The feed's loop ends on a request here, so one left from an earlier run would stop it before
  // the first read.
  block.quitRequest = 0;
  SetAnalyserLockMarker(block, 1);
  // Set before the handlers are installed, so a stop signal from then on finds the block to clear.
  signalBlock = &block;
  InstallSignalHandlers();

  FeedOptions feed;
  feed.playerControl = o.player;
  // Only the sound server is worth opening again; for a file or a pipe reopen stays null, and a
  // failed read ends the feed with status 1.
  if (o.file.empty())
    feed.reopen = [&o](std::string* why) { return OpenServerInput(o.device, why); };
  const int status = RunFeed(block, std::move(input), feed);

  // From here on a signal no longer touches the block, whose view goes away when Main returns.
  signalBlock = nullptr;
  ClearLevels(block);
  // Cleared while the lock is still held, so it cannot wipe the marker of an analyser that takes
  // the lock next.
  SetAnalyserLockMarker(block, 0);
  lock.Release();
  return status;
}

}  // namespace velmo::sonivar

int main(int argc, char** argv) {
  return velmo::sonivar::Main(argc, argv);
}
