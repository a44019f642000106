// Writing the render trace. Lines are built in a string and written whole.
#include "displays/render_trace.h"

#include <cerrno>
#include <cstring>

#include "displays/context.h"
#include "engine/frame_loop.h"

namespace velmo {

namespace {

// The 64-bit parameter takes signed settings and unsigned ones such as the colour without changing
// their value.
void AppendInt(std::string& out, int64_t v) {
  out += std::to_string(v);
}

// The comma goes in front of each entry except the first, so no entry needs to know whether
// another follows.
void AppendSetting(std::string& out, const char* name, int64_t value, bool first = false) {
  if (!first) out += ",";
  AppendJsonString(out, name);
  out += ":";
  AppendInt(out, value);
}

// Every run-time setting by its stored name.
void AppendSettings(std::string& out, const RuntimeSettings& s) {
  out += "{";
  AppendSetting(out, "Priority", s.priority, true);
  AppendSetting(out, "Preview", s.preview);
  AppendSetting(out, "SlowCPU", s.slowCpu);
  AppendSetting(out, "ShowInfo", s.showInfo);
  AppendSetting(out, "ShowName", s.showName);
  AppendSetting(out, "Brightness", s.brightness);
  AppendSetting(out, "AutoRun", s.autoRun);
  AppendSetting(out, "AutoGain", s.autoGain);
  AppendSetting(out, "BlankTimeout", s.blankTimeout);
  AppendSetting(out, "CaptureScale", s.captureScale);
  AppendSetting(out, "CaptureTile", s.captureTile);
  AppendSetting(out, "HomingRate", s.homingRate);
  AppendSetting(out, "DurationMod", s.durationMod);
  AppendSetting(out, "DisableMouse", s.disableMouse);
  AppendSetting(out, "PrimaryOnly", s.primaryOnly);
  AppendSetting(out, "ShowTime", s.showTime);
  AppendSetting(out, "TimeColor", s.timeColor);
  // The two atomics are loaded one after the other, so a change made by the window thread in
  // between can show in one and not in the other.
  AppendSetting(out, "Detail", s.detail.load());
  AppendSetting(out, "Speed", s.speed.load());
  out += "}";
}

// Lists plane numbers, not flags: with planes 0 and 2 in use the result is [0,2].
void AppendPlanesInUse(std::string& out, const Context& ctx) {
  out += "[";
  bool first = true;
  for (int p = 0; p < kPlaneCount; ++p)
    if (ctx.planeInUse[p] != 0) {
      if (!first) out += ",";
      AppendInt(out, p);
      first = false;
    }
  out += "]";
}

}  // namespace

void AppendJsonString(std::string& out, const char* s) {
  out += '"';
  // Reading through unsigned char keeps bytes from 0x80 up positive. As negative chars they would
  // pass the test for control characters and be widened to a wrong code. The text must not be null
  // and must end with a zero byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Names are Latin-1 text; write every byte outside ASCII as its code point.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void RenderTrace::CountDraw(const ModuleRecord& record) {
  // A serial seen for the first time starts at 0. WriteFrame looks the count up by the same serial
  // and then clears the table.
  ++draws_[record.serial];
}

RenderTrace::~RenderTrace() {
  // Covers a trace that was never closed. Close sets file_ to null, so the file is not closed
  // twice.
  if (file_ != nullptr) std::fclose(file_);
}

bool RenderTrace::Open(const std::string& path, std::string* error) {
  // Mode "w" empties an existing file. When opening fails, file_ stays null and the two write
  // methods do nothing.
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // Kept for the message that Close builds if writing failed.
  path_ = path;
  return true;
}

void RenderTrace::WriteHeader(Context& ctx) {
  if (file_ == nullptr) return;
  std::string line = "{\"surface\":{\"width\":";
  AppendInt(line, ctx.output.width);
  line += ",\"height\":";
  AppendInt(line, ctx.output.height);
  line += "},\"output\":{\"width\":";
  AppendInt(line, ctx.output.outputRect.Width());
  line += ",\"height\":";
  AppendInt(line, ctx.output.outputRect.Height());
  line += "},\"depth\":";
  // Reports just two depths: 16 and 32 bits both appear as 24, and anything up to 8 appears as 8.
  AppendInt(line, ctx.output.screenBits > 8 ? 24 : 8);
  line += ",\"planesInUse\":";
  AppendPlanesInUse(line, ctx);
  line += ",\"clearFirst\":";
  AppendInt(line, ctx.clearFirst);
  line += ",\"settings\":";
  AppendSettings(line, ctx.settings);
  line += "}\n";
  std::fputs(line.c_str(), file_);
}

void RenderTrace::WriteFrame(Context& ctx) {
  if (file_ == nullptr) return;
  std::string line = "{\"frame\":";
  AppendInt(line, ctx.animation.frameCount.load());
  line += ",\"tick\":";
  AppendInt(line, ctx.Now());
  line += ",\"modules\":[";
  bool firstModule = true;
  // Modules that were not drawn are listed too, with a draw count of 0.
  ForEachModule(ctx.lists, [&](ModuleRecord* r) {
    if (!firstModule) line += ",";
    firstModule = false;
    line += "{\"name\":";
    AppendJsonString(line, r->name);
    line += ",\"type\":";
    AppendJsonString(line, ModuleTypeName(r->type));
    line += ",\"plane\":";
    AppendInt(line, r->plane);
    line += ",\"draws\":";
    // find is used instead of the index operator so that looking up an undrawn module adds no
    // entry.
    const auto it = draws_.find(r->serial);
    AppendInt(line, it == draws_.end() ? 0 : it->second);
    line += ",\"controls\":{";
    bool firstControl = true;
    for (int slot = 0; slot < kControlSlotCount; ++slot) {
      // Unused slots leave gaps, so the comma depends on firstControl and not on the slot number.
      if (r->controls.used[slot] == 0) continue;
      if (!firstControl) line += ",";
      firstControl = false;
      // The extra byte ends the copied name even when it fills all kNameSize bytes of its slot.
      char name[kNameSize + 1];
      std::memcpy(name, r->controls.name[slot], kNameSize);
      name[kNameSize] = 0;
      AppendJsonString(line, name);
      line += ":";
      AppendInt(line, r->controls.value[slot]);
    }
    line += "}}";
  });
  line += "],\"palettes\":{";
  bool firstPlane = true;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (ctx.planeInUse[p] == 0) continue;
    if (!firstPlane) line += ",";
    firstPlane = false;
    // JSON object keys must be strings, so the plane number is quoted.
    line += "\"";
    AppendInt(line, p);
    line += "\":[";
    const PlanePalette& palette = ctx.palette.planes[p].display;
    for (int i = 0; i < kPaletteEntries; ++i) {
      if (i != 0) line += ",";
      line += "[";
      AppendInt(line, palette[i].red);
      line += ",";
      AppendInt(line, palette[i].green);
      line += ",";
      AppendInt(line, palette[i].blue);
      line += "]";
    }
    line += "]";
  }
  line += "}}\n";
  std::fputs(line.c_str(), file_);
  // Each frame line thus counts the draws since the line before it. This has to wait until the
  // loop above has used the counts.
  draws_.clear();
}

bool RenderTrace::Close(std::string* error) {
  if (file_ == nullptr) return true;
  // The error state must be read before fclose, after which the stream may no longer be used. It
  // covers earlier writes, while fclose can fail by itself when it flushes the last buffered text.
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  // Set before the error return, so the destructor does not close the stream again, and a second
  // Close returns true.
  file_ = nullptr;
  if (!ok || !closed) {
    *error = "cannot write " + path_;
    return false;
  }
  return true;
}

}  // namespace velmo
