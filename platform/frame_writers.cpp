// PNG frames, the folder of numbered PNGs and the YUV4MPEG2 stream. PNGs carry no time chunk
// and use the compression level they are given, so their bytes depend on the pixels and that
// level only (platform/png_encoder.h).
#include "platform/frame_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

namespace velmo {

// Turns rendered frames into picture or video files. FrameFormatForPath derives the format from
// the path and MakeFrameWriter builds the writer for it, which takes its frames through AddFrame
// and then one Finish. The PNG and YUV4MPEG2 output is first written under a temporary ".part"
// name and renamed when complete, so a failure while writing leaves an earlier result in place.
// Errors come back as false with a message in the caller's string.
std::unique_ptr<FrameWriter> MakeGifWriter(const std::string& path, uint32_t frameMs);

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Closes a FILE* on every path.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes an encoded PNG beside `path` and moves it there once complete.
bool WriteEncodedPng(const std::string& path, const PngEncoder& encoder, std::string* error) {
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and replaces the old file in one step.
  const std::string temp = path + ".part";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = encoder.WriteTo(fd);
  // errno is kept at once because close and rename may overwrite it. A close error counts only
  // when the write had succeeded, so the first failure is the one reported.
  int why = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(why);
    std::remove(temp.c_str());
  }
  return ok;
}

bool WritePngWith(PngEncoder& encoder, const std::string& path, const gfx::Surface& frame,
                  const OutputColour* palette, int level, std::string* error) {
  // Checked up front because a failing Encode is reported as lack of memory below.
  if (frame.Empty() || (frame.bitsPerPixel != 8 && frame.bitsPerPixel != 32)) {
    *error = "no picture to write to " + path;
    return false;
  }
  if (!encoder.Encode(frame, palette, level)) {
    *error = "cannot write " + path + ": out of memory";
    return false;
  }
  return WriteEncodedPng(path, encoder, error);
}

// Encodes the frame it is given at once (the render hands over its last frame only) and
// writes the file when the render completes.
class PngLastFrameWriter final : public FrameWriter {
 public:
  PngLastFrameWriter(std::string path, int level, PngThreads threads)
      : path_(std::move(path)), level_(level), encoder_(std::move(threads)) {}
  bool WantsEveryFrame() const override { return false; }
  bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                std::string* error) override {
    // The result is kept for Finish, which writes nothing unless the latest encoding succeeded.
    encoded_ = encoder_.Encode(frame, palette, level_);
    if (!encoded_) *error = "cannot write " + path_ + ": no picture to write, or out of memory";
    return encoded_;
  }
  bool Finish(std::string* error) override {
    if (!encoded_) {
      *error = "no frame to write to " + path_;
      return false;
    }
    return WriteEncodedPng(path_, encoder_, error);
  }

 private:
  std::string path_;
  int level_;
  PngEncoder encoder_;
  bool encoded_ = false;
};

// Frames gather in a staging folder inside the target and move into it when the render
// completes, so that an interrupted render leaves the target's old frames as they were.
class PngFolderWriter final : public FrameWriter {
 public:
  PngFolderWriter(const std::string& path, int level, PngThreads threads)
      : folder_(WithoutTrailingSlashes(path)), level_(level), encoder_(std::move(threads)) {
    // Staging inside the target folder lets Finish move frames by renaming them, without copying
    // their data.
    staging_ = folder_ / ".frames.part";
  }
  ~PngFolderWriter() override {
    std::error_code ec;
    // count_ rises only after MakeFolders has succeeded, so a writer that never got that far
    // leaves the staging folder alone.
    if (count_ != 0 && !finished_) std::filesystem::remove_all(staging_, ec);
    // Runs after the staging folder is gone, as the target would not be empty before. A folder
    // that existed beforehand is kept even when empty.
    if (madeFolder_ && std::filesystem::is_empty(folder_, ec)) std::filesystem::remove(folder_, ec);
  }
  bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                std::string* error) override {
    if (count_ == 0 && !MakeFolders(error)) return false;
    // Raised before the write, so frame numbers start at 1 and a failed first write still has its
    // staging folder removed by the destructor.
    ++count_;
    return WritePngWith(encoder_, (staging_ / FrameName(count_)).string(), frame, palette, level_,
                        error);
  }
  bool Finish(std::string* error) override {
    if (count_ == 0) {
      *error = "no frame to write to " + folder_.string();
      return false;
    }
    for (uint32_t n = 1; n <= count_; ++n) {
      std::error_code ec;
      // Replaces an old frame of the same number. If a rename fails, finished_ stays false and the
      // destructor deletes the frames not yet moved.
      std::filesystem::rename(staging_ / FrameName(n), folder_ / FrameName(n), ec);
      if (ec) {
        *error = "cannot write " + (folder_ / FrameName(n)).string() + ": " + ec.message();
        return false;
      }
    }
    finished_ = true;
    std::error_code ec;
    // The frames are in place by now, so an error in removing the emptied staging folder is
    // ignored.
    std::filesystem::remove(staging_, ec);
    return true;
  }

 private:
  // Turns "out//" into "out" but keeps a lone "/".
  static std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  static std::string FrameName(uint32_t n) {
    char name[32];
    // Frame 7 becomes frame-000007.png. The zero padding makes name order equal frame order up to
    // 999999; larger numbers simply get longer, and ten digits still fit the buffer.
    std::snprintf(name, sizeof name, "frame-%06u.png", n);
    return name;
  }
  bool MakeFolders(std::string* error) {
    std::error_code ec;
    // Must be asked before create_directories, which would make the answer always yes.
    madeFolder_ = !std::filesystem::exists(folder_, ec);
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_, ec)) {
      *error = "cannot make the folder " + folder_.string() + (ec ? ": " + ec.message() : "");
      // Keeps the destructor from removing anything at this path.
      madeFolder_ = false;
      return false;
    }
    std::filesystem::remove_all(staging_, ec);  // left by a render that was killed outright
    std::filesystem::create_directory(staging_, ec);
    if (ec) {
      *error = "cannot make the folder " + staging_.string() + ": " + ec.message();
      return false;
    }
    return true;
  }

  std::filesystem::path folder_;
  int level_;
  PngEncoder encoder_;
  std::filesystem::path staging_;
  uint32_t count_ = 0;
  bool madeFolder_ = false;
  bool finished_ = false;
};

// BT.601 studio-range conversion in integers.
inline void RgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v) {
  *y = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  // The weights sum to 0, so any grey gives 128. Pure blue gives (112 * 255 + 128) >> 8 = 112,
  // hence U = 240. The shift rounds negative sums down: pure red gives -9562 >> 8 = -38, hence U =
  // 90.
  if (u != nullptr) *u = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
  if (v != nullptr) *v = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// Opens its file on the first frame, since the stream header needs the frame size. The size, the
// chroma layout and the plane buffer are then fixed for the whole stream, which is why a later
// frame of another size is refused.
class Y4mWriter final : public FrameWriter {
 public:
  Y4mWriter(std::string path, uint32_t frameMs) : path_(std::move(path)), frameMs_(frameMs) {}
  bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                std::string* error) override {
    if (!file_) {
      if (!Open(frame, error)) return false;
    } else if (frame.width != width_ || frame.height != height_) {
      *error = "frame size changed while writing " + path_;
      return false;
    }
    Convert(frame, palette);
    // The result is not looked at here: a failed write sets the stream's error flag, which Finish
    // tests.
    std::fputs("FRAME\n", file_.get());
    if (std::fwrite(planes_.data(), 1, planes_.size(), file_.get()) != planes_.size()) {
      *error = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    ++frames_;
    return true;
  }
  bool Finish(std::string* error) override {
    if (!file_) {
      *error = "no frame to write to " + path_;
      return false;
    }
    // Buffered data may fail to reach the disk only now, so the flush and the error flag decide
    // whether the file is renamed.
    const bool ok = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
    file_.reset();
    if (!ok || std::rename(temp_.c_str(), path_.c_str()) != 0) {
      *error = "cannot write " + path_ + ": " + std::strerror(errno);
      std::remove(temp_.c_str());
      return false;
    }
    return true;
  }
  ~Y4mWriter() override {
    // Finish resets file_, so a file still open here belongs to an unfinished video and is
    // deleted.
    if (file_) {
      file_.reset();
      std::remove(temp_.c_str());
    }
  }

 private:
  bool Open(const gfx::Surface& frame, std::string* error) {
    width_ = frame.width;
    height_ = frame.height;
    // 4:2:0 needs even sizes for every player; odd sizes are written 4:4:4.
    subsampled_ = width_ % 2 == 0 && height_ % 2 == 0;
    temp_ = path_ + ".part";
    file_.reset(std::fopen(temp_.c_str(), "wb"));
    if (!file_) {
      *error = "cannot create " + temp_ + ": " + std::strerror(errno);
      return false;
    }
    // A time of 0 would give the rate 1:0. Otherwise the fraction is reduced: 40 ms gives 25:1,
    // and 33 ms gives 1000:33.
    const uint32_t ms = std::max<uint32_t>(frameMs_, 1);
    const uint32_t g = std::gcd(1000u, ms);
    std::fprintf(file_.get(), "YUV4MPEG2 W%d H%d F%u:%u Ip A1:1 %s\n", width_, height_, 1000u / g,
                 ms / g, subsampled_ ? "C420jpeg XYSCSS=420JPEG" : "C444 XYSCSS=444");
    const size_t luma = static_cast<size_t>(width_) * height_;
    // One buffer holds Y, then U, then V. A 4 x 2 frame takes 8 + 2 * 2 = 12 bytes with
    // subsampling; a 3 x 3 frame takes 27 without.
    planes_.resize(subsampled_ ? luma + 2 * (luma / 4) : 3 * luma);
    return true;
  }

  static void Pixel(const gfx::Surface& f, const OutputColour* palette, int32_t x, int32_t y,
                    int* r, int* g, int* b) {
    const uint8_t* row = f.Row(y);
    if (f.bitsPerPixel == 8) {
      const OutputColour& c = palette[row[x]];
      *r = c.red, *g = c.green, *b = c.blue;
    } else {
      *b = row[4 * x], *g = row[4 * x + 1], *r = row[4 * x + 2];
    }
  }

  void Convert(const gfx::Surface& f, const OutputColour* palette) {
    const size_t luma = static_cast<size_t>(width_) * height_;
    uint8_t* yPlane = planes_.data();
    uint8_t* uPlane = yPlane + luma;
    uint8_t* vPlane = uPlane + (subsampled_ ? luma / 4 : luma);
    for (int32_t y = 0; y < height_; ++y)
      for (int32_t x = 0; x < width_; ++x) {
        int r, g, b;
        Pixel(f, palette, x, y, &r, &g, &b);
        const size_t i = static_cast<size_t>(y) * width_ + x;
        // With subsampling only luma is stored per pixel; the null pointers skip the chroma, which
        // the second pass computes per block.
        if (subsampled_)
          RgbToYuv(r, g, b, yPlane + i, nullptr, nullptr);
        else
          RgbToYuv(r, g, b, yPlane + i, uPlane + i, vPlane + i);
      }
    if (!subsampled_) return;
    // Chroma of each 2 x 2 block from its mean colour (centred siting, as C420jpeg says).
    const int32_t cw = width_ / 2;
    for (int32_t y = 0; y < height_ / 2; ++y)
      for (int32_t x = 0; x < cw; ++x) {
        int sr = 0, sg = 0, sb = 0;
        for (int k = 0; k < 4; ++k) {
          int r, g, b;
          // k runs through the block as (0,0), (1,0), (0,1), (1,1): its low bit is the column and
          // its high bit the row. Both sizes are even here, so the block stays inside the frame.
          Pixel(f, palette, 2 * x + (k & 1), 2 * y + (k >> 1), &r, &g, &b);
          sr += r, sg += g, sb += b;
        }
        uint8_t unused;
        const size_t i = static_cast<size_t>(y) * cw + x;
        // Adding 2 before dividing by 4 rounds to nearest: a sum of 6 gives 2, not 1. The luma
        // result is dropped, as the first pass wrote it for each pixel.
        RgbToYuv((sr + 2) / 4, (sg + 2) / 4, (sb + 2) / 4, &unused, uPlane + i, vPlane + i);
      }
  }

  std::string path_;
  std::string temp_;
  uint32_t frameMs_;
  File file_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool subsampled_ = true;
  std::vector<uint8_t> planes_;
  uint32_t frames_ = 0;
};

}  // namespace

constexpr const char kFileExtensions[] = ".png, .gif or .y4m";

bool FrameFormatForPath(const std::string& path, FrameFormat* format) {
  const std::filesystem::path p(path);
  if (path.empty()) return false;
  std::error_code ec;
  // Tested before the extension, so an existing folder named "shots.png" still counts as a folder.
  if (path.back() == '/' || std::filesystem::is_directory(p, ec)) {
    *format = FrameFormat::kPngFolder;
    return true;
  }
  const std::string ext = Lower(p.extension().string());
  // Without an extension, an existing path is a non-folder here and is refused; a path that does
  // not exist becomes a new folder below.
  if (ext.empty() && std::filesystem::exists(p, ec)) return false;
  if (ext == ".png")
    *format = FrameFormat::kPng;
  else if (ext == ".gif")
    *format = FrameFormat::kGif;
  else if (ext == ".y4m")
    *format = FrameFormat::kY4m;
  else if (ext.empty())
    *format = FrameFormat::kPngFolder;
  else
    return false;
  return true;
}

std::string FrameFormatProblem(const std::string& path) {
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec) &&
      std::filesystem::path(path).extension().empty())
    return std::string("exists and is not a folder; a file output needs the extension ") +
           kFileExtensions;
  return std::string("not an output: a file with the extension ") + kFileExtensions +
         ", or a folder";
}

std::unique_ptr<FrameWriter> MakeFrameWriter(FrameFormat format, const std::string& path,
                                             uint32_t frameMs, int pngLevel,
                                             PngThreads pngThreads) {
  // Negative means the default, so this must come before the upper limit; 12 becomes 9.
  if (pngLevel < 0) pngLevel = kDefaultPngLevel;
  pngLevel = std::min(pngLevel, kMaxPngLevel);
  switch (format) {
    case FrameFormat::kPng:
      return std::make_unique<PngLastFrameWriter>(path, pngLevel, std::move(pngThreads));
    case FrameFormat::kPngFolder:
      return std::make_unique<PngFolderWriter>(path, pngLevel, std::move(pngThreads));
    case FrameFormat::kGif:
      return MakeGifWriter(path, frameMs);
    case FrameFormat::kY4m:
      return std::make_unique<Y4mWriter>(path, frameMs);
  }
  // Reached only with a value outside the enumeration.
  return nullptr;
}

bool WritePngFrame(const std::string& path, const gfx::Surface& frame, const OutputColour* palette,
                   std::string* error, int level) {
  PngEncoder encoder;
  // Here a negative level becomes 0 (stored rows), whereas MakeFrameWriter takes it as the default
  // level.
  return WritePngWith(encoder, path, frame, palette, std::clamp(level, 0, kMaxPngLevel), error);
}

}  // namespace velmo
