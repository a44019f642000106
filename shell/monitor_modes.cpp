// CRTC configuration through XRandR with errors caught, so that a refused mode leaves the
// monitor as it was.
#include "shell/monitor_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace velmo {

namespace {

int refusals = 0;
int CountRefusal(Display*, XErrorEvent*) {
  ++refusals;
  return 0;
}

// The refresh rate of a mode in Hz.
double RefreshOf(const XRRModeInfo& m) {
  const double dots = static_cast<double>(m.hTotal) * m.vTotal;
  return dots > 0 ? static_cast<double>(m.dotClock) / dots : 0.0;
}

// The output's mode of w x h nearest to `refresh` Hz (any when 0); None when it has none.
RRMode FindMode(const XRRScreenResources* res, const XRROutputInfo* output, int w, int h,
                int refresh) {
  RRMode best = None;
  double bestGap = 0;
  for (int i = 0; i < output->nmode; ++i)
    for (int j = 0; j < res->nmode; ++j) {
      const XRRModeInfo& m = res->modes[j];
      if (m.id != output->modes[i] || static_cast<int>(m.width) != w ||
          static_cast<int>(m.height) != h)
        continue;
      const double gap = refresh > 0 ? std::fabs(RefreshOf(m) - refresh) : 0.0;
      if (best == None || gap < bestGap) best = m.id, bestGap = gap;
    }
  return best;
}

// Sets a CRTC with X errors counted instead of ending the process; true when accepted.
bool SetCrtc(Display* d, XRRScreenResources* res, RRCrtc crtc, int x, int y, RRMode mode,
             Rotation rotation, RROutput* outputs, int count) {
  XSync(d, False);
  refusals = 0;
  XErrorHandler previous = XSetErrorHandler(CountRefusal);
  const Status status =
      XRRSetCrtcConfig(d, res, crtc, CurrentTime, x, y, mode, rotation, outputs, count);
  XSync(d, False);
  XSetErrorHandler(previous);
  return status == RRSetConfigSuccess && refusals == 0;
}

}  // namespace

bool MonitorModes::Switch(SDL_Rect* bounds, int w, int h, int refresh) {
  if (display_ == nullptr) display_ = XOpenDisplay(nullptr);
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return false;
  int event = 0, error = 0;
  if (!XRRQueryExtension(d, &event, &error)) return false;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (res == nullptr) return false;
  bool done = false;
  for (int c = 0; c < res->ncrtc && !done; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[c]);
    if (crtc == nullptr) continue;
    const bool here = crtc->mode != None && crtc->noutput > 0 && crtc->x == bounds->x &&
                      crtc->y == bounds->y && static_cast<int>(crtc->width) == bounds->w &&
                      static_cast<int>(crtc->height) == bounds->h;
    XRROutputInfo* output = here ? XRRGetOutputInfo(d, res, crtc->outputs[0]) : nullptr;
    const RRMode mode = output != nullptr ? FindMode(res, output, w, h, refresh) : None;
    if (mode != None && mode != crtc->mode &&
        SetCrtc(d, res, res->crtcs[c], crtc->x, crtc->y, mode, crtc->rotation, crtc->outputs,
                crtc->noutput)) {
      Saved saved;
      saved.crtc = res->crtcs[c];
      saved.mode = crtc->mode;
      saved.x = crtc->x, saved.y = crtc->y;
      saved.rotation = crtc->rotation;
      saved.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
      switched_.push_back(saved);
      bounds->w = w, bounds->h = h;
      done = true;
    }
    if (output != nullptr) XRRFreeOutputInfo(output);
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(res);
  return done;
}

void MonitorModes::Restore(void* display, const std::vector<Saved>& switched) {
  Display* d = static_cast<Display*>(display);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (res == nullptr) return;
  for (auto s = switched.rbegin(); s != switched.rend(); ++s) {
    std::vector<RROutput> outputs(s->outputs.begin(), s->outputs.end());
    SetCrtc(d, res, s->crtc, s->x, s->y, s->mode, s->rotation, outputs.data(),
            static_cast<int>(outputs.size()));
  }
  XRRFreeScreenResources(res);
}

void MonitorModes::Guard() {
  if (switched_.empty() || guardPid_ >= 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    RunGuard(fds[0]);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return;
  }
  guardPid_ = pid;
  guardPipe_ = fds[1];
}

void MonitorModes::RunGuard(int fromParent) {
  // Nothing of the parent's stays open here (its X connections above all), and the stop
  // signals a terminal sends the whole group leave the guard to hear from its parent.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != fromParent) close(fd);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(s, SIG_IGN);
  char word = 0;
  ssize_t n = 0;
  do {
    n = read(fromParent, &word, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    Display* d = XOpenDisplay(nullptr);
    if (d != nullptr) {
      Restore(d, switched_);
      XCloseDisplay(d);
    }
  }
  _exit(0);
}

void MonitorModes::EndGuard() {
  if (guardPid_ < 0) return;
  const char word = 1;
  if (write(guardPipe_, &word, 1) != 1) {
    // A guard that cannot be told restores once more; the monitors are back either way.
  }
  close(guardPipe_);
  waitpid(guardPid_, nullptr, 0);
  guardPipe_ = guardPid_ = -1;
}

void MonitorModes::RestoreAll() {
  if (display_ != nullptr) Restore(display_, switched_);
  switched_.clear();
  EndGuard();
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
  display_ = nullptr;
}

}  // namespace velmo
