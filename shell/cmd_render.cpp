// velmo render: the command line of the headless render (engine/headless_render.h), which
// runs the frame loop on a virtual clock: every frame advances it by --frame-ms and pauses
// advance it too, so a render never waits and the same command gives the same bytes.
// SIGINT and SIGTERM end the render after the frame in hand: its partial outputs are removed
// and the process then ends by the signal, as an interrupted program does.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "displays/headless_render.h"
#include "shell/commands.h"

namespace velmo {

namespace {

// Turns the command line into a RenderOptions and passes it to RunHeadlessRender. ParseOptions
// goes through the arguments once from left to right and stores values as it meets them, so
// options not given keep their defaults and a repeated valued option takes its last value. A parse
// error returns status 2 with the usage text, while a failed render returns its own status and
// message.
constexpr const char* kUsage =
    "usage: velmo render [DISPLAY] [--size WxH] [--detail N] [--frames N] [--frame-ms MS]\n"
    "                    [--seed N] [--depth 8|24] [--sound FILE] [--out PATH] [--trace FILE]\n"
    "                    [--progress]";

constexpr int64_t kMaxFrames = 10000000;

bool ParseNumber(const std::string& text, int64_t lo, int64_t hi, int64_t* value) {
  // An empty string has to be refused here, since strtoll would give 0 with end on the terminator,
  // which looks like success.
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The *end test refuses trailing text such as "30fps". *value is written only after every check
  // has passed.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// "640x480" splits at index 3 into "640" and "480". In "1x2x3" the second part is "2x3", which
// ParseNumber refuses. Both sides are checked before either is stored, so "640x0" changes neither.
bool ParseSize(const std::string& text, int32_t* w, int32_t* h) {
  const size_t x = text.find('x');
  int64_t a = 0, b = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), 1, 16384, &a) ||
      !ParseNumber(text.substr(x + 1), 1, 16384, &b))
    return false;
  *w = static_cast<int32_t>(a);
  *h = static_cast<int32_t>(b);
  return true;
}

// Parses the arguments; on failure returns false with the message.
bool ParseOptions(const Args& args, RenderOptions* o, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--progress") {
      o->progress = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      if (!o->display.empty()) {
        *error = "render takes one DISPLAY, got also " + a;
        return false;
      }
      o->display = a;
      continue;
    }
    static const char* const kValued[] = {"--size",  "--detail", "--frames", "--frame-ms", "--seed",
                                          "--depth", "--sound",  "--out",    "--trace"};
    if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued)) {
      *error = "unknown option " + a;
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = a + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    int64_t n = 0;
    bool ok = true;
    const char* range = nullptr;  // the accepted values, for the message
    if (a == "--size") {
      ok = ParseSize(v, &o->width, &o->height);
      range = "WxH, each side 1 to 16384";
    } else if (a == "--detail") {
      ok = ParseNumber(v, 20, 500, &n);
      o->detail = static_cast<int32_t>(n);
      range = "20 to 500";
    } else if (a == "--frames") {
      ok = ParseNumber(v, 1, kMaxFrames, &n);
      o->frames = static_cast<uint32_t>(n);
      o->framesGiven = true;
      range = "1 to 10000000";
    } else if (a == "--frame-ms") {
      ok = ParseNumber(v, 1, 60000, &n);
      o->frameMs = static_cast<uint32_t>(n);
      range = "1 to 60000";
    } else if (a == "--seed") {
      ok = ParseNumber(v, 0, 4294967295LL, &n);
      o->seed = n;
      range = "0 to 4294967295";
    } else if (a == "--depth") {
      ok = ParseNumber(v, 8, 24, &n) && (n == 8 || n == 24);
      o->depth = static_cast<int32_t>(n);
      range = "8 or 24";
    } else if (a == "--sound") {
      o->sound = v;
    } else if (a == "--out") {
      o->out = v;
    } else if (a == "--trace") {
      o->trace = v;
    } else {
      *error = "unknown option " + a;
      return false;
    }
    if (!ok) {
      *error = "bad value for " + a + ": \"" + v + "\" (" + range + ")";
      return false;
    }
  }
  return true;
}

// The number of the signal that asked the render to stop (0: none).
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteStopSignal(int signal) {
  gStopSignal.store(signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Routes the stop signals to gStopSignal for its lifetime.
class StopSignalWatch {
 public:
  StopSignalWatch() {
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      sigaction(kStopSignals[i], &action, &previous_[i]);
  }
  ~StopSignalWatch() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

 private:
  struct sigaction previous_[std::size(kStopSignals)]{};
};

// Ends the process by the signal with its default action, so the caller sees 128 + signal.
[[noreturn]] void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);  // only when the default action did not end the process
}

}  // namespace

int RunRenderCommand(const Args& args) {
  RenderOptions o;
  std::string error;
  if (!ParseOptions(args, &o, &error)) return Fail(2, error + "\n" + kUsage);
  int status = 0;
  {
    StopSignalWatch watch;
    o.stop = &gStopSignal;
    status = RunHeadlessRender(o, nullptr, &error);
  }
  if (const int signal = gStopSignal.load(); signal != 0) {
    if (status != 0) std::fprintf(stderr, "velmo: %s\n", error.c_str());
    EndBySignal(signal);
  }
  return status == 0 ? 0 : Fail(status, error);
}

}  // namespace velmo
