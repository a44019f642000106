// A PNG encoder for rendered frames: 8-bit frames as paletted images, 32-bit B, G, R, X frames
// as 24-bit RGB. The rows are filtered and deflated in fixed chunks of rows, each chunk on its
// own, and the pieces are joined into one zlib stream; so chunks can run on several threads,
// and the bytes depend only on the pixels, the palette and the level, never on the threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/output_device.h"

struct z_stream_s;

namespace velmo {

// Runs job(0) .. job(count - 1), each exactly once, on up to `count` threads at once, and
// returns when every job is done.
using ParallelJobs = std::function<void(int32_t count, const std::function<void(int32_t)>& job)>;

// Threads an encoder may use: `count` jobs at once through `run` (empty: one, on the caller).
struct PngThreads {
  int32_t count = 1;
  ParallelJobs run;
};

class PngEncoder {
 public:
  // level 0 stores the rows; 1 filters each row by its left neighbour and codes runs only,
  // fast on busy frames; 2 to 9 choose a filter for every row and search ever harder for
  // repeats, making smaller files more slowly.
  explicit PngEncoder(PngThreads threads = {});
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Encodes one frame (8 or 32 bits per pixel; palette: 256 colours, used for 8-bit frames).
  // False when the frame has another depth, no pixels or rows too long for zlib, or zlib
  // finds no memory.
  bool Encode(const gfx::Surface& frame, const OutputColour* palette, int level);

  // The file made by the last Encode (nothing when it failed).
  size_t Size() const;
  void AppendTo(std::vector<uint8_t>* out) const;
  // Writes the file to the open descriptor `fd` in as few calls as the system takes.
  bool WriteTo(int fd) const;

 private:
  struct Chunk;
  struct Worker;
  struct Layout;

  bool CompressChunk(Worker& worker, const Layout& layout, int32_t index);
  void WriteHead(const gfx::Surface& frame, const OutputColour* palette);
  void CloseStream(const Layout& layout);

  PngThreads threads_;
  std::vector<uint8_t> head_;  // signature, IHDR, PLTE
  std::vector<Chunk> chunks_;  // one IDAT each
  std::vector<Worker> workers_;
  bool complete_ = false;          // the last Encode succeeded
  static const uint8_t kTail[12];  // IEND
};

// Bytes of the PNG of `frame` at `level`, encoded on the caller's thread.
std::vector<uint8_t> EncodePng(const gfx::Surface& frame, const OutputColour* palette, int level);

}  // namespace velmo
