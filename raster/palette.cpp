// The palette model: the random ring palette, brightness, the screen palette and the palette
// file reader and writer.
#include "raster/palette.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/context.h"

namespace velmo {
namespace {

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Keeps a channel in 0..255, turning its step back at either end.
void Bounce(float& value, float& step) {
  if (value > 255.0f) {
    value = 255.0f;
    step = -step;
  } else if (value < 0.0f) {
    value = 0.0f;
    step = -step;
  }
}

uint8_t ScaleChannel(uint8_t c, uint32_t percent) {
  return static_cast<uint8_t>(std::min<uint32_t>(255u, c * percent / 100u));
}

// Owns a file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads up to `size` bytes, retrying short reads; the count read.
size_t ReadUpTo(int fd, uint8_t* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

LogicalPalette RandomPalette(Context& ctx, int32_t count, int32_t stepRed, int32_t stepGreen,
                             int32_t stepBlue) {
  if (count < 1 || count > 65535) return {};
  ctx.random.Seed(ctx.Now());
  float r = static_cast<float>(ctx.random.Next() % 250);
  float g = static_cast<float>(ctx.random.Next() % 250);
  float b = static_cast<float>(ctx.random.Next() % 250);
  float dR = static_cast<float>(stepRed * 0.125);
  float dG = static_cast<float>(stepGreen * 0.125);
  float dB = static_cast<float>(stepBlue * 0.125);
  LogicalPalette palette(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PaletteEntry& e = palette[static_cast<size_t>(i)];
    e = {static_cast<uint8_t>(static_cast<int32_t>(r)),
         static_cast<uint8_t>(static_cast<int32_t>(g)),
         static_cast<uint8_t>(static_cast<int32_t>(b)), 1};
    if (i == count - 20) {
      // The last 20 entries glide back to the first colour: the palette closes into a ring.
      dR = static_cast<float>((palette[0].red - e.red) * 0.05);
      dG = static_cast<float>((palette[0].green - e.green) * 0.05);
      dB = static_cast<float>((palette[0].blue - e.blue) * 0.05);
    }
    r += dR;
    g += dG;
    b += dB;
    Bounce(r, dR);
    Bounce(g, dG);
    Bounce(b, dB);
  }
  return palette;
}

bool RandomPlanePalette(Context& ctx, PlanePalette& out) {
  int32_t stepBlue = 8 + ctx.random.Next() % 26;
  int32_t stepGreen = 8 + ctx.random.Next() % 26;
  int32_t stepRed = 8 + ctx.random.Next() % 26;
  LogicalPalette made = RandomPalette(ctx, kPaletteEntries, stepRed, stepGreen, stepBlue);
  if (made.size() != kPaletteEntries) return false;
  std::copy(made.begin(), made.end(), out.entry);
  return true;
}

void InitializePalettes(Context& ctx) {
  for (PlanePalettes& plane : ctx.palette.planes) RandomPlanePalette(ctx, plane.display);
}

void MakeScreenPalette(Context& ctx) {
  PaletteState& state = ctx.palette;
  RandomPlanePalette(ctx, state.screenPalette);
  BuildPresentationLookup(state.screenPalette, state.screenLookup);
}

void ScaleBrightness(PlanePalette& palette, int32_t percent) {
  uint32_t k = static_cast<uint32_t>(std::max(percent, 0));
  for (PaletteEntry& e : palette.entry) {
    e.red = ScaleChannel(e.red, k);
    e.green = ScaleChannel(e.green, k);
    e.blue = ScaleChannel(e.blue, k);
  }
}

LogicalPalette MakeAnimatedPalette(const PlanePalette& palette) {
  LogicalPalette made(kPaletteEntries);
  for (int i = 0; i < kPaletteEntries; ++i)
    made[i] = {palette[i].red, palette[i].green, palette[i].blue, 1};
  return made;
}

LogicalPalette PaletteFromColorTable(const uint8_t* colorTable, int32_t count) {
  if (colorTable == nullptr || count < 1 || count > 65535) return {};
  LogicalPalette made(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* quad = colorTable + 4 * static_cast<size_t>(i);
    made[static_cast<size_t>(i)] = {quad[2], quad[1], quad[0], 0};
  }
  return made;
}

void AnimatePalette(LogicalPalette& object, const PlanePalette& palette) {
  size_t n = std::min<size_t>(object.size(), kPaletteEntries);
  std::copy(palette.entry, palette.entry + n, object.begin());
}

void BuildPresentationLookup(const PlanePalette& palette, uint32_t lookup[256]) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    const PaletteEntry& e = palette[i];
    lookup[i] = 0xFF000000u | uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
  }
  for (int i = kPaletteEntries; i < 256; ++i) lookup[i] = 0xFF000000u;
}

void RealizeScreenPalette(Context& ctx) {
  PaletteState& state = ctx.palette;
  for (int p = 0; p < kPlaneCount; ++p) {
    if (!ctx.planeInUse[p]) continue;
    // On an 8-bit output the screen palette's entries are animated in place; on a true-colour
    // output a new palette replaces it. Both leave the same 236 colours behind here.
    state.screenPalette = state.planes[p].display;
    BuildPresentationLookup(state.screenPalette, state.screenLookup);
    return;
  }
}

PaletteReadResult ParsePaletteBytes(const uint8_t* data, size_t size, PlanePalette& destination,
                                    uint32_t signature) {
  if (size >= 4 && LoadLe32(data) == signature) {
    // A count that the file does not hold in full reads as nothing to take.
    uint32_t count = size >= 8 ? LoadLe32(data + 4) : 0;
    size_t take = std::min<size_t>({count, kPaletteFileEntryBytes, size >= 8 ? size - 8 : 0});
    std::memcpy(destination.entry, data + 8, take);
    return PaletteReadResult::kRead;
  }
  if (size != kRawPaletteFileSize) return PaletteReadResult::kNotPalette;
  // 256 6-bit triples stretched onto 236 entries: entry i takes triple 256 * i / 237.
  for (int i = 0; i < kPaletteEntries; ++i) {
    const uint8_t* triple = data + 3 * (256 * i / 237);
    destination[i] = {static_cast<uint8_t>(4 * triple[0]), static_cast<uint8_t>(4 * triple[1]),
                      static_cast<uint8_t>(4 * triple[2]), 1};
  }
  return PaletteReadResult::kRead;
}

PaletteReadResult ReadPaletteFileResult(LogicalPalette* object, PlanePalette& destination,
                                        const char* fileName, uint32_t signature) {
  if (fileName == nullptr || fileName[0] == '\0') return PaletteReadResult::kNoName;
  // Non-blocking so that a FIFO cannot stall the caller; only regular files are read.
  FileHandle file(open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return PaletteReadResult::kCannotOpen;
  // One byte more than either form needs tells a 768-byte file from a longer one.
  uint8_t buffer[8 + kPaletteFileEntryBytes + 1];
  size_t got = ReadUpTo(file.get(), buffer, sizeof buffer);
  PaletteReadResult result = ParsePaletteBytes(buffer, got, destination, signature);
  if (result == PaletteReadResult::kRead && object != nullptr) AnimatePalette(*object, destination);
  return result;
}

int32_t ReadPaletteFile(LogicalPalette* object, PlanePalette& destination, const char* fileName,
                        uint32_t signature) {
  return ReadPaletteFileResult(object, destination, fileName, signature) == PaletteReadResult::kRead
             ? 1
             : 0;
}

std::vector<uint8_t> PaletteFileBytes(const PlanePalette& source, uint32_t signature) {
  std::vector<uint8_t> bytes(8 + kPaletteFileEntryBytes);
  StoreLe32(bytes.data(), signature);
  StoreLe32(bytes.data() + 4, kPaletteFileEntryBytes);
  std::memcpy(bytes.data() + 8, source.entry, kPaletteFileEntryBytes);
  return bytes;
}

int32_t WritePaletteFile(const char* fileName, const PlanePalette& source, uint32_t signature) {
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  // Written beside the target and renamed over it, so a failed write never leaves a
  // truncated palette in place of a good one.
  std::string temp = std::string(fileName) + ".XXXXXX";
  FileHandle file(mkstemp(temp.data()));
  if (file.get() < 0) return 0;
  std::vector<uint8_t> bytes = PaletteFileBytes(source, signature);
  bool ok = fchmod(file.get(), 0644) == 0 && WriteAll(file.get(), bytes.data(), bytes.size());
  ok = close(file.release()) == 0 && ok;
  if (ok && rename(temp.c_str(), fileName) == 0) return 1;
  unlink(temp.c_str());
  return 0;
}

}  // namespace velmo
