// CRTC configuration through XRandR with errors caught, so that a refused mode leaves the
// monitor as it was.
#include "shell/monitor_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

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

void MonitorModes::RestoreAll() {
  Display* d = static_cast<Display*>(display_);
  if (d == nullptr) return;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  for (auto s = switched_.rbegin(); res != nullptr && s != switched_.rend(); ++s) {
    std::vector<RROutput> outputs(s->outputs.begin(), s->outputs.end());
    SetCrtc(d, res, s->crtc, s->x, s->y, s->mode, s->rotation, outputs.data(),
            static_cast<int>(outputs.size()));
  }
  if (res != nullptr) XRRFreeScreenResources(res);
  switched_.clear();
  XCloseDisplay(d);
  display_ = nullptr;
}

}  // namespace velmo
