// What the configuration sheet's tests under a private X server share: child processes that
// end with the scope, an Xvfb on a display number of its own, xwd screenshots as surfaces,
// finding windows and driving them with xdotool.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/surface.h"

extern char** environ;

namespace velmo::sheet_x {

namespace fs = std::filesystem;

inline void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A child process, killed (and waited for) at the end of the scope unless it has ended.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args,
                 posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    // Asked first, so that an X server removes its lock file and socket.
    kill(pid_, SIGTERM);
    if (Wait(3000) != -1) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Waits up to `ms` for the exit status (-1 when it did not end).
  int Wait(int ms) {
    for (int waited = 0; pid_ > 0; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (waited >= ms) break;
      Sleep(10);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// A private X server. The display number is taken from a wide range by the process id and
// moved on while the server refuses it (its lock file belongs to another server), so tests
// running in parallel never share one.
class PrivateXServer {
 public:
  PrivateXServer() {
    const int first = 300 + static_cast<int>(getpid() % 3000);
    for (int n = first; n < first + 20 && display_.empty(); ++n) {
      const std::string display = ":" + std::to_string(n);
      const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::error_code ec;
      if (fs::exists(lock, ec)) continue;
      server_ = std::make_unique<Child>(std::vector<std::string>{
          "Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
      const std::string check = "xdpyinfo -display " + display + " >/dev/null 2>&1";
      for (int waited = 0; waited < 10000; waited += 50) {
        if (server_->Wait(0) != -1) break;  // it refused the number
        if (std::system(check.c_str()) == 0) {
          display_ = display;
          break;
        }
        Sleep(50);
      }
      if (display_.empty()) server_.reset();
    }
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

// An X window dump (ZPixmap, 32 bits a pixel) as a 32-bit surface.
struct Shot {
  gfx::Bitmap bitmap;
  bool ok = false;
};

inline uint32_t Be32(const std::string& d, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(d[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

inline Shot TakeShot(const std::string& window) {
  Shot shot;
  const std::string d = Capture("xwd -silent -id " + window + " 2>/dev/null");
  if (d.size() < 100) return shot;
  const uint32_t header = Be32(d, 0), width = Be32(d, 16), height = Be32(d, 20);
  const uint32_t bpp = Be32(d, 44), bytesPerLine = Be32(d, 48), colours = Be32(d, 76);
  const size_t start = header + static_cast<size_t>(colours) * 12;
  if (bpp != 32 || width == 0 || d.size() < start + static_cast<size_t>(bytesPerLine) * height)
    return shot;
  shot.bitmap = gfx::Bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), 32);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(shot.bitmap.surface().Row(static_cast<int32_t>(y)),
                d.data() + start + y * bytesPerLine, width * 4);
  shot.ok = true;
  return shot;
}

// True when any pixel of the rectangle differs between the two shots.
inline bool RegionDiffers(const Shot& a, const Shot& b, int x0, int y0, int w, int h) {
  const gfx::Surface& s = a.bitmap.surface();
  const gfx::Surface& t = b.bitmap.surface();
  if (s.width != t.width || s.height != t.height) return true;
  for (int y = y0; y < y0 + h && y < s.height; ++y)
    if (std::memcmp(s.Row(y) + x0 * 4, t.Row(y) + x0 * 4, static_cast<size_t>(w) * 4) != 0)
      return true;
  return false;
}

inline fs::path ArtefactFolder() {
  const fs::path folder = fs::path(VELMO_BINARY).parent_path() / "test-artefacts";
  fs::create_directories(folder);
  return folder;
}

inline std::string FindWindow(const std::string& namePattern, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    std::string w = Capture("xdotool search --onlyvisible --name '" + namePattern +
                            "' 2>/dev/null | head -n 1");
    if (!w.empty()) {
      w.pop_back();
      return w;
    }
    Sleep(20);
  }
  return {};
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry WindowGeometry(const std::string& window) {
  Geometry g;
  const std::string text = Capture("xdotool getwindowgeometry --shell " + window);
  std::sscanf(text.c_str() + text.find("X="), "X=%d", &g.x);
  std::sscanf(text.c_str() + text.find("Y="), "Y=%d", &g.y);
  std::sscanf(text.c_str() + text.find("WIDTH="), "WIDTH=%d", &g.width);
  std::sscanf(text.c_str() + text.find("HEIGHT="), "HEIGHT=%d", &g.height);
  return g;
}

inline void ClickAt(const Geometry& window, int x, int y) {
  std::system(("xdotool mousemove " + std::to_string(window.x + x) + " " +
               std::to_string(window.y + y) + " click 1")
                  .c_str());
  Sleep(150);
}

inline void Keys(const std::string& keys) {
  std::system(("xdotool key --delay 10 " + keys).c_str());
}

}  // namespace velmo::sheet_x
