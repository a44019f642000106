// Writers for rendered frames: a PNG of the last frame, a folder of numbered PNG frames, an
// animated GIF and a YUV4MPEG2 video. Every writer produces the same bytes for the same
// frames on every run and machine (no time stamps, fixed compression settings, a
// deterministic colour quantiser).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/surface.h"
#include "platform/output_device.h"
#include "platform/png_encoder.h"

namespace velmo {

class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  // Takes one frame: 8-bit indices shown through `palette` (256 colours), or 32-bit
  // B, G, R, X pixels (palette unused). All frames have the size of the first.
  virtual bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                        std::string* error) = 0;
  // False for writers that keep only the last frame: they get one AddFrame, at the end.
  virtual bool WantsEveryFrame() const { return true; }
  // Completes the output. Returns false with the reason when it could not be written.
  virtual bool Finish(std::string* error) = 0;
};

enum class FrameFormat { kPng, kPngFolder, kGif, kY4m };

// The format a --out path asks for: ".png", ".gif", ".y4m" by extension (any case), a folder
// otherwise (an existing folder, a path ending in '/', or a path without an extension that
// does not exist yet). False when the path has another extension, or exists, is not a folder
// and has none.
bool FrameFormatForPath(const std::string& path, FrameFormat* format);
// Why FrameFormatForPath refuses `path`, naming the accepted forms.
std::string FrameFormatProblem(const std::string& path);

// PNG compression: the writers' default level (runs only) keeps a busy 1920 x 1080 frame fast
// to write; higher levels make smaller files more slowly, and 0 stores the rows.
constexpr int kDefaultPngLevel = 1;
constexpr int kMaxPngLevel = 9;

// A writer for `path`; frameMs is the time between frames (GIF delays, video frame rate);
// pngLevel the PNG compression level (0..9; negative: kDefaultPngLevel); pngThreads the
// threads that encode each PNG (the bytes are the same for any).
std::unique_ptr<FrameWriter> MakeFrameWriter(FrameFormat format, const std::string& path,
                                             uint32_t frameMs, int pngLevel = kDefaultPngLevel,
                                             PngThreads pngThreads = {});

// Writes one frame as a PNG (8-bit frames as paletted images, 32-bit as RGB) on the caller's
// thread, replacing `path` only once the new file is complete.
bool WritePngFrame(const std::string& path, const gfx::Surface& frame, const OutputColour* palette,
                   std::string* error, int level = kDefaultPngLevel);

// Quantises 32-bit B, G, R, X pixels to at most 256 colours: exactly when the frame holds no
// more, else by median cut over 5-bit-per-channel boxes. indices gets width x height bytes
// (row 0 first); colours the palette; returns the number of colours.
int QuantiseFrame(const gfx::Surface& frame, uint8_t* indices, OutputColour colours[256]);

}  // namespace velmo
