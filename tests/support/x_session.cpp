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
#include <set>
#include <thread>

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
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

bool WaitFor(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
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
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& x : env) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepAs);
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Child::Wait(int ms) {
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
  return Wait(0) == -1 && pid_ > 0;
}

namespace {

// Starts Xvfb and reads the display number it chose; empty on failure.
std::string StartXvfb(const std::string& screen, std::unique_ptr<Child>* server) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  *server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen",
                                                             "0", screen, "-nolisten", "tcp"},
                                    std::vector<std::string>{}, fds[1], 3);
  close(fds[1]);
  char buf[16] = {};
  ssize_t n = 0, got = 0;
  while (got < static_cast<ssize_t>(sizeof buf) - 1 &&
         (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
    got += n;
    if (buf[got - 1] == '\n') break;
  }
  close(fds[0]);
  if (got <= 0) return "";
  return ":" + std::string(buf, buf[got - 1] == '\n' ? got - 1 : got);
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

std::string WindowDump(const std::string& display, const std::string& window) {
  const std::string which = window == "root" ? " -root" : " -id " + window;
  return CaptureOutput("xwd -silent -display " + display + which + " 2>/dev/null");
}

size_t DistinctPixels(const std::string& dump, int width, int height) {
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (dump.size() < bytes) return 0;
  std::set<uint32_t> seen;
  const char* p = dump.data() + dump.size() - bytes;
  for (size_t i = 0; i < bytes && seen.size() < 1000; i += 4) {
    uint32_t v = 0;
    std::memcpy(&v, p + i, 4);
    seen.insert(v & 0x00FFFFFFu);
  }
  return seen.size();
}

HostWindow::HostWindow(int width, int height) {
  Display* d = nullptr;
  WaitFor(5000, [&] { return (d = XOpenDisplay(nullptr)) != nullptr; });
  display_ = d;
  if (d == nullptr) return;
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(d, window_);
  XSync(d, False);
}

HostWindow::~HostWindow() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void HostWindow::Destroy() {
  if (display_ == nullptr) return;
  XDestroyWindow(static_cast<Display*>(display_), window_);
  XSync(static_cast<Display*>(display_), False);
}

}  // namespace velmo::test
