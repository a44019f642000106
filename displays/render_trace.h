// The JSON Lines trace of a headless render: a first line describing the run (surface and
// output sizes, colour depth, planes in use, run-time settings), then one line per frame
// (frame number, tick, every module with its Draw count and control values, and the display
// palette of every plane in use).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace velmo {

struct Context;
struct ModuleRecord;

class RenderTrace {
 public:
  RenderTrace() = default;
  ~RenderTrace();
  RenderTrace(const RenderTrace&) = delete;
  RenderTrace& operator=(const RenderTrace&) = delete;

  // Opens (replaces) the trace file. False with the reason.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }

  // Counts by serial: a record made during the frame may reuse a freed record's memory.
  void CountDraw(const ModuleRecord& record);
  void WriteHeader(Context& ctx);
  // Writes the frame's line and forgets its draw counts.
  void WriteFrame(Context& ctx);
  // Flushes and closes; false when anything failed to be written.
  bool Close(std::string* error);

 private:
  FILE* file_ = nullptr;
  std::string path_;
  std::unordered_map<uint64_t, uint32_t> draws_;  // by ModuleRecord::serial
};

// Appends s as a JSON string (quoted, escaped) to out.
void AppendJsonString(std::string& out, const char* s);

}  // namespace velmo
