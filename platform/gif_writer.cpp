// The animated GIF writer and the colour quantiser behind it. A frame of at most 256 colours
// (every single-plane frame) is written exactly; richer frames go through a median cut over a
// 5-bit-per-channel histogram, weighted by pixel counts, with ties broken by fixed rules so
// the result never depends on anything but the pixels.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/frame_writers.h"

namespace velmo {

namespace {

// Packs a pixel as 0x00RRGGBB from its B, G, R bytes. It steps four bytes per pixel, so the
// surface must be 32-bit.
inline uint32_t PixelRgb(const gfx::Surface& f, int32_t x, int32_t y) {
  const uint8_t* p = f.Row(y) + 4 * x;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Exact palette when the frame has at most 256 colours: colours sorted by value. Returns the
// count, or -1 when there are more.
int ExactColours(const gfx::Surface& f, std::vector<uint32_t>& colours) {
  // One bit per possible 24-bit colour, 2 MiB in all, so a repeated colour costs one bit test.
  // Colour 65, for example, is bit 1 of word 1.
  std::vector<uint64_t> seen((1u << 24) / 64, 0);
  std::vector<uint32_t> found;
  found.reserve(257);
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const uint32_t c = PixelRgb(f, x, y);
      uint64_t& word = seen[c >> 6];
      const uint64_t bit = uint64_t{1} << (c & 63);
      if ((word & bit) != 0) continue;
      word |= bit;
      // Tested before the push, so exactly 256 colours still pass and the 257th distinct one gives
      // up, leaving the caller's vector untouched.
      if (found.size() == 256) return -1;
      found.push_back(c);
    }
  // Sorting makes a colour's index depend on the set of colours alone, not on where each first
  // appears in the frame.
  std::sort(found.begin(), found.end());
  colours = found;
  return static_cast<int>(found.size());
}

// A block of histogram bins, one range per channel in the order red, green, blue, with the number
// of pixels that fall in it.
struct Box {
  int lo[3];
  int hi[3];  // inclusive, 0..31
  uint64_t count;
};

// Packs three 5-bit channels into 0..32767; (1, 2, 3) gives 1024 + 64 + 3 = 1091.
inline int Bin(int r, int g, int b) {
  return r << 10 | g << 5 | b;
}

uint64_t CountIn(const std::vector<uint32_t>& hist, const Box& box) {
  uint64_t n = 0;
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) n += hist[Bin(r, g, b)];
  return n;
}

// Shrinks a box to the bins it really holds.
void Shrink(const std::vector<uint32_t>& hist, Box& box) {
  // The bounds start inverted so that the first occupied bin sets both. The box must hold a pixel,
  // or it would stay inverted; Split keeps that true for both of its halves.
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        if (hist[Bin(r, g, b)] != 0) {
          const int v[3] = {r, g, b};
          for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
        }
  for (int c = 0; c < 3; ++c) box.lo[c] = lo[c], box.hi[c] = hi[c];
}

// Splits the box at the weighted median of its longest side. False when it is one bin.
bool Split(const std::vector<uint32_t>& hist, Box& box, Box& other) {
  // On equal sides the earlier channel wins: red, then green, then blue.
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
  if (box.hi[axis] == box.lo[axis]) return false;
  // Pixel counts of the box projected onto the chosen axis, one entry per channel value.
  std::vector<uint64_t> slab(32, 0);
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        const int v[3] = {r, g, b};
        slab[v[axis]] += hist[Bin(r, g, b)];
      }
  uint64_t run = 0;
  int cut = box.lo[axis];
  // Stops one short of the upper end so that the other half keeps at least one slab. With counts
  // 5, 1, 4 at values 3, 4, 5 the cut is 3, as 2 * 5 reaches 10. Both end slabs of a shrunk box
  // are occupied, so neither half comes out empty.
  for (int i = box.lo[axis]; i < box.hi[axis]; ++i) {
    run += slab[i];
    cut = i;
    if (2 * run >= box.count) break;
  }
  // The copy must come before the upper bound of box moves, since other takes that bound over.
  other = box;
  box.hi[axis] = cut;
  other.lo[axis] = cut + 1;
  box.count = CountIn(hist, box);
  other.count = CountIn(hist, other);
  Shrink(hist, box);
  Shrink(hist, other);
  return true;
}

// Histograms the frame, splits boxes until there are 256 or none can be split, then walks the
// pixels again to assign indices and average colours. Returns the number of boxes; entries of
// colours beyond it are left alone.
int MedianCut(const gfx::Surface& f, uint8_t* indices, OutputColour colours[256]) {
  std::vector<uint32_t> hist(32768, 0);
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const uint32_t c = PixelRgb(f, x, y);
      // The shifts keep the top five bits of each channel: 0xFF8040 falls in bin (31, 16, 8).
      ++hist[Bin(c >> 19 & 31, c >> 11 & 31, c >> 3 & 31)];
    }
  std::vector<Box> boxes{Box{{0, 0, 0}, {31, 31, 31}, static_cast<uint64_t>(f.width) * f.height}};
  Shrink(hist, boxes[0]);
  while (boxes.size() < 256) {
    // The box whose pixels lie farthest apart (pixels times longest side) that can still be
    // split; the first such box on a tie.
    int best = -1;
    uint64_t bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
      // A one-bin box cannot be split. When only such boxes remain, best stays -1 and the palette
      // ends up with fewer than 256 entries.
      if (side == 0) continue;
      // Weighs size against spread: 1000 pixels over side 2 score 2000 and go before 300 pixels
      // over side 5, which score 1500.
      const uint64_t score = b.count * static_cast<uint64_t>(side);
      if (best < 0 || score > bestScore) best = static_cast<int>(i), bestScore = score;
    }
    if (best < 0) break;
    Box other{};
    if (!Split(hist, boxes[best], other)) break;
    boxes.push_back(other);
  }
  // Each box's colour is the pixel-weighted mean of its bins; every bin maps to its box.
  std::vector<uint8_t> binIndex(32768, 0);
  std::vector<std::array<uint64_t, 4>> sums(boxes.size(), {0, 0, 0, 0});
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& box = boxes[i];
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b)
          binIndex[Bin(r, g, b)] = static_cast<uint8_t>(i);
  }
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const uint32_t c = PixelRgb(f, x, y);
      const uint8_t i = binIndex[Bin(c >> 19 & 31, c >> 11 & 31, c >> 3 & 31)];
      // Sums the full 8-bit channels, so a box's colour is the mean of its real pixels and not of
      // the coarser bin values.
      sums[i][0] += c >> 16 & 255, sums[i][1] += c >> 8 & 255, sums[i][2] += c & 255;
      ++sums[i][3];
      indices[static_cast<size_t>(y) * f.width + x] = i;
    }
  for (size_t i = 0; i < boxes.size(); ++i) {
    // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. The floor of 1 rules out a
    // division by zero.
    const uint64_t n = std::max<uint64_t>(sums[i][3], 1);
    colours[i] = OutputColour{static_cast<uint8_t>((sums[i][0] + n / 2) / n),
                              static_cast<uint8_t>((sums[i][1] + n / 2) / n),
                              static_cast<uint8_t>((sums[i][2] + n / 2) / n)};
  }
  return static_cast<int>(boxes.size());
}

// Writes to a temporary file that the first AddFrame opens and that takes the final name only in
// Finish. A non-null gif_ marks a file still in progress.
class GifWriter final : public FrameWriter {
 public:
  GifWriter(std::string path, uint32_t frameMs) : path_(std::move(path)), frameMs_(frameMs) {}
  // A writer destroyed without Finish drops its partial file; whatever stood at path_ is
  // untouched.
  ~GifWriter() override {
    if (gif_ != nullptr) {
      int err = 0;
      EGifCloseFile(gif_, &err);
      std::remove(temp_.c_str());
    }
  }

  // The palette is read only for 8-bit frames and must then hold 256 entries; other frames are
  // quantised one by one, each with its own colours.
  bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                std::string* error) override {
    // The first frame opens the file and fixes the size that later frames must match.
    if (gif_ == nullptr && !Open(frame, error)) return false;
    if (frame.width != width_ || frame.height != height_) {
      *error = "frame size changed while writing " + path_;
      return false;
    }
    // Zeroed because PutFrame writes all 256 entries, while the quantiser may fill fewer.
    OutputColour colours[256] = {};
    std::vector<uint8_t> indices(static_cast<size_t>(width_) * height_);
    if (frame.bitsPerPixel == 8) {
      // Copying row by row drops the stride padding and puts bottom-up frames in top-down order.
      for (int32_t y = 0; y < height_; ++y)
        std::memcpy(&indices[static_cast<size_t>(y) * width_], frame.Row(y), width_);
      std::copy(palette, palette + 256, colours);
    } else {
      QuantiseFrame(frame, indices.data(), colours);
    }
    return PutFrame(indices, colours, error);
  }

  bool Finish(std::string* error) override {
    if (gif_ == nullptr) {
      *error = "no frame to write to " + path_;
      return false;
    }
    int err = 0;
    const int closed = EGifCloseFile(gif_, &err);
    // Cleared before the result is checked, so the destructor cannot close the handle a second
    // time.
    gif_ = nullptr;
    // The rename runs only after a good close, so path_ never receives a file whose end could not
    // be written.
    if (closed != GIF_OK || std::rename(temp_.c_str(), path_.c_str()) != 0) {
      *error = "cannot write " + path_ +
               (closed != GIF_OK ? std::string(": ") + GifErrorString(err) : "");
      std::remove(temp_.c_str());
      return false;
    }
    return true;
  }

 private:
  bool Open(const gfx::Surface& frame, std::string* error) {
    width_ = frame.width;
    height_ = frame.height;
    temp_ = path_ + ".part";
    int err = 0;
    const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = "cannot create " + temp_ + ": " + std::strerror(errno);
      return false;
    }
    gif_ = EGifOpenFileHandle(fd, &err);
    if (gif_ == nullptr) {
      // The descriptor is still ours when the library refuses it; once accepted, EGifCloseFile
      // closes it.
      close(fd);
      *error = "cannot create " + temp_ + ": " + GifErrorString(err);
      return false;
    }
    // Selects GIF89a, which the extension blocks need; it has to precede the screen descriptor,
    // which writes the file signature.
    EGifSetGifVersion(gif_, true);
    // No global colour map is given, as each frame carries its own.
    if (EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr) != GIF_OK) return Failed(error);
    // Loop for ever.
    static const unsigned char kNetscape[] = "NETSCAPE2.0";
    // A sub-block id, then a 16-bit little-endian loop count in which 0 means no end.
    static const unsigned char kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, kNetscape) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
      return Failed(error);
    return true;
  }

  bool PutFrame(const std::vector<uint8_t>& indices, const OutputColour* colours,
                std::string* error) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    // GIF delays are in hundredths of a second, rounded here: 33 ms becomes 3. Anything that
    // rounds to 0 is raised to 1.
    gcb.DelayTime = static_cast<int>(std::max<uint32_t>(1, (frameMs_ + 5) / 10));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) return Failed(error);
    GifColorType map[256];
    for (int i = 0; i < 256; ++i)
      map[i] = GifColorType{colours[i].red, colours[i].green, colours[i].blue};
    ColorMapObject* cmap = GifMakeMapObject(256, map);
    if (cmap == nullptr) return Failed(error);
    const int put = EGifPutImageDesc(gif_, 0, 0, width_, height_, false, cmap);
    // Can be freed at once because the library keeps its own copy of the map.
    GifFreeMapObject(cmap);
    if (put != GIF_OK) return Failed(error);
    for (int32_t y = 0; y < height_; ++y)
      if (EGifPutLine(gif_, const_cast<GifPixelType*>(&indices[static_cast<size_t>(y) * width_]),
                      width_) != GIF_OK)
        return Failed(error);
    return true;
  }

  // Returns false so that callers can return it directly. It reads the error from gif_, which must
  // be open.
  bool Failed(std::string* error) {
    *error = "cannot write " + path_ + ": " + GifErrorString(gif_->Error);
    return false;
  }

  std::string path_;
  std::string temp_;
  uint32_t frameMs_;
  GifFileType* gif_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace

// Touches no file until the first frame is added.
std::unique_ptr<FrameWriter> MakeGifWriter(const std::string& path, uint32_t frameMs) {
  return std::make_unique<GifWriter>(path, frameMs);
}

// Returns the number of colours used and sets only that many entries. Indices are packed width to
// a row, top row first.
int QuantiseFrame(const gfx::Surface& frame, uint8_t* indices, OutputColour colours[256]) {
  std::vector<uint32_t> exact;
  const int n = ExactColours(frame, exact);
  if (n < 0) return MedianCut(frame, indices, colours);
  std::unordered_map<uint32_t, uint8_t> index;
  for (int i = 0; i < n; ++i) {
    index[exact[i]] = static_cast<uint8_t>(i);
    colours[i] = OutputColour{static_cast<uint8_t>(exact[i] >> 16),
                              static_cast<uint8_t>(exact[i] >> 8), static_cast<uint8_t>(exact[i])};
  }
  // Remembers the last colour so that runs skip the hash lookup. The starting pair is already
  // right, since exact[0] has index 0.
  uint32_t lastColour = exact.empty() ? 0 : exact[0];
  uint8_t lastIndex = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t c = PixelRgb(frame, x, y);
      if (c != lastColour) lastColour = c, lastIndex = index[c];
      indices[static_cast<size_t>(y) * frame.width + x] = lastIndex;
    }
  return n;
}

}  // namespace velmo
