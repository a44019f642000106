// Child processes and a private X server for the window tests.
#include "support/x_session.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

// Runs child processes and X servers for window tests and reads windows back as xwd dumps. Both
// server classes pass a pipe to the server as descriptor 3, read the display number from it, and
// fill display_ only once the server accepts connections and any layout is done, so an empty
// display means there is no usable server. HostWindow connects to the display named by DISPLAY,
// which has to be set first. WindowDump yields the bytes that DistinctPixels and PixelsIn decode.
extern char** environ;

namespace velmo::test {

bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string CaptureOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  // Appending by length keeps zero bytes, which binary output such as a window dump contains.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool WaitFor(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The condition is tested before the clock, so a limit of 0 still checks once; Child::Wait(0)
    // uses that as a probe that does not block.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& env, int keepFd,
             int keepAs) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The extra entries replace this process's entries of the same names.
  std::vector<std::string> envStrings(env.begin(), env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // The name keeps its '=' so that only whole names match: without it, an extra HOMEDIR=/x would
    // also drop the inherited HOME.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : env) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  // The pointers are taken only once envStrings is complete, because adding entries could move the
  // strings.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepAs);
  // A pid_ of -1 means there is no process to signal or reap, which the other methods check for.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // pid_ stays positive only until the child is reaped, so a process number that has since been
  // reused is not signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Child::Wait(int ms) {
  // waitpid reports a child's end only once, so later calls answer from the stored status.
  if (pid_ <= 0) return status_;
  WaitFor(ms, [&] {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  });
  return pid_ > 0 ? -1 : status_;
}

int Child::Terminate(int ms) {
  if (pid_ > 0) kill(pid_, SIGTERM);
  return Wait(ms);
}

bool Child::Running() {
  // Wait(0) has to come first: it reaps a child that has just ended and clears pid_, which the
  // second test then reads.
  return Wait(0) == -1 && pid_ > 0;
}

namespace {

// Reads what a server wrote to its -displayfd pipe: ":N", or empty.
std::string ReadDisplayNumber(int fd) {
  char buf[16] = {};
  ssize_t n = 0, got = 0;
  // A pipe may deliver the number in pieces, so reading goes on until a newline, end of file or 15
  // bytes. Both "97" and "97" with a newline give ":97".
  while (got < static_cast<ssize_t>(sizeof buf) - 1 &&
         (n = read(fd, buf + got, sizeof buf - 1 - got)) > 0) {
    got += n;
    if (buf[got - 1] == '\n') break;
  }
  if (got <= 0) return "";
  return ":" + std::string(buf, buf[got - 1] == '\n' ? got - 1 : got);
}

// Starts Xvfb and reads the display number it chose; empty on failure.
std::string StartXvfb(const std::string& screen, std::unique_ptr<Child>* server) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  *server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen",
                                                             "0", screen, "-nolisten", "tcp"},
                                    std::vector<std::string>{}, fds[1], 3);
  // With this end still open here, a server that died without writing would leave the read below
  // waiting for good.
  close(fds[1]);
  const std::string display = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  return display;
}

bool Accepts(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen) {
  // Many servers starting at once on a shared machine can leave one announcing a display it
  // does not serve: such a server is replaced.
  for (int attempt = 0; attempt < 4 && display_.empty(); ++attempt) {
    // server_ is set even when no number came back, so the failed server can be ended below. After
    // four failures display_ stays empty.
    const std::string display = StartXvfb(screen, &server_);
    if (!display.empty() && WaitFor(3000, [&] { return Accepts(display); }))
      display_ = display;
    else if (server_)
      server_->Terminate(2000);
  }
}

PrivateXServer::~PrivateXServer() {
  // SIGTERM lets the server remove its lock file and socket.
  if (server_) server_->Terminate(2000);
}

namespace {

// The dummy driver needs no graphics hardware, and the server flags keep the machine's input
// devices out of the test.
constexpr char kDummyConfig[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "800x600"
  EndSubSection
EndSection
)";

}  // namespace

DummyXServer::DummyXServer(int monitors) {
  if (!HaveProgram("Xorg") || !HaveProgram("xrandr")) return;
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "velmo-xorg-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return;
  // Stored at once, so that the destructor removes the folder even when a later step returns
  // early.
  folder_ = folder;
  // The empty folder is passed as -configdir, so no configuration snippets are picked up from that
  // directory.
  std::filesystem::create_directory(folder_ + "/conf.d", ec);
  FILE* f = std::fopen((folder_ + "/dummy.conf").c_str(), "w");
  if (f == nullptr) return;
  std::fputs(kDummyConfig, f);
  std::fclose(f);
  int fds[2];
  if (pipe(fds) != 0) return;
  // The server ends with the test process, even one that is killed.
  const std::string dies = HaveProgram("setpriv") ? "setpriv --pdeathsig TERM " : "";
  // exec makes the server take over the shell's process, so the signals Child sends reach the
  // server itself.
  const std::string command = "exec " + dies + "Xorg -displayfd 3 -config '" + folder_ +
                              "/dummy.conf' -configdir '" + folder_ +
                              "/conf.d' -noreset -nolisten tcp -logfile '" + folder_ +
                              "/xorg.log' >/dev/null 2>&1";
  server_ = std::make_unique<Child>(std::vector<std::string>{"sh", "-c", command},
                                    std::vector<std::string>{}, fds[1], 3);
  close(fds[1]);
  const std::string display = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (display.empty() || !WaitFor(5000, [&] { return Accepts(display); })) return;
  // The first output is on; each further one gets the modes and goes right of the one before
  // (one change per xrandr call: it refuses a mode added in the same call).
  const std::string xrandr = "DISPLAY=" + display + " xrandr ";
  // The steps are chained with &&, so one failure leaves display_ empty. With 2 monitors the loop
  // runs once and puts DUMMY1 right of DUMMY0; with 1 only this first mode is added.
  std::string layout = xrandr + "--addmode DUMMY0 640x480";
  for (int i = 1; i < monitors; ++i) {
    const std::string out = "DUMMY" + std::to_string(i);
    layout += " && " + xrandr + "--addmode " + out + " 800x600 && " + xrandr + "--addmode " + out +
              " 640x480 && " + xrandr + "--output " + out + " --mode 800x600 --right-of DUMMY" +
              std::to_string(i - 1);
  }
  if (std::system((layout + " >/dev/null 2>&1").c_str()) == 0) display_ = display;
}

DummyXServer::~DummyXServer() {
  // The server ends before its folder is removed, since its configuration and log are in there.
  if (server_) server_->Terminate(5000);
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string WindowDump(const std::string& display, const std::string& window) {
  const std::string which = window == "root" ? " -root" : " -id " + window;
  return CaptureOutput("xwd -silent -display " + display + which + " 2>/dev/null");
}

size_t DistinctPixels(const std::string& dump, int width, int height) {
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (dump.size() < bytes) return 0;
  std::set<uint32_t> seen;
  // Counting back from the end skips the header and colour map without parsing them. It takes the
  // pixels as 4 bytes each in rows without padding, with width and height those of the whole dump.
  const char* p = dump.data() + dump.size() - bytes;
  // Counting stops at 1000 colours, so a result of 1000 means at least that many.
  for (size_t i = 0; i < bytes && seen.size() < 1000; i += 4) {
    uint32_t v = 0;
    std::memcpy(&v, p + i, 4);
    seen.insert(v & 0x00FFFFFFu);
  }
  return seen.size();
}

std::vector<uint32_t> PixelsIn(const std::string& dump, int x, int y, int width, int height) {
  // The header's fields are big-endian 32-bit words: header size (0), width (4), height (5),
  // bits per pixel (11: 24 or 32, the pixels packed at 3 or 4 bytes, low byte first), bytes
  // per line (12), colour map entries (19) of 12 bytes each after the header.
  auto word = [&](size_t i) -> uint32_t {
    // A word beyond the end reads as 0, so a truncated header gives 0 bytes a pixel and is turned
    // away below.
    if (dump.size() < 4 * i + 4) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + 4 * i;
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  const size_t data = word(0) + static_cast<size_t>(word(19)) * 12;
  const size_t line = word(12);
  const size_t bytes = word(11) / 8;
  std::vector<uint32_t> pixels;
  // A rectangle that is not wholly inside gives an empty result, not a clipped one: x = 790 with
  // width 20 fails on an 800 pixel wide window.
  if ((bytes != 3 && bytes != 4) || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      static_cast<uint32_t>(x + width) > word(4) || static_cast<uint32_t>(y + height) > word(5) ||
      dump.size() < data + line * (y + height) || line < bytes * (x + width))
    return pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) {
      const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + data + line * row +
                      bytes * static_cast<size_t>(col);
      // The low byte comes first: 33 22 11 in hexadecimal becomes 0x112233. A fourth byte is left
      // out.
      pixels.push_back(static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16);
    }
  return pixels;
}

HostWindow::HostWindow(int width, int height) {
  Display* d = nullptr;
  // Connecting is retried for up to five seconds, which covers a server that is still starting.
  WaitFor(5000, [&] { return (d = XOpenDisplay(nullptr)) != nullptr; });
  display_ = d;
  if (d == nullptr) return;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(d, window_);
  // XSync returns after the server has handled the requests, so other clients can find the window
  // from here on.
  XSync(d, False);
}

HostWindow::~HostWindow() {
  // Closing the connection also destroys the window if it still exists, so this works with or
  // without an earlier Destroy.
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void HostWindow::Destroy() {
  if (display_ == nullptr) return;
  XDestroyWindow(static_cast<Display*>(display_), window_);
  // The connection stays open, but the window is gone on the server by the time this returns.
  XSync(static_cast<Display*>(display_), False);
}

}  // namespace velmo::test
