// Renders that must never change by accident: every default display and a three-plane display
// with Warp, Symmetry and Tile, rendered through `velmo render` with a fixed seed, size and
// frame count, each frame decoded and folded into one FNV-1a digest. The display files, the
// picture and the warp file are fixtures under tests/data/render_digests/, so the digests do
// not depend on what a first run puts into the data folders.
//
// A digest that changes on purpose (a module draws differently by design) is updated here in
// the same commit, with the reason in its message.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace velmo::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void Fold(uint64_t& digest, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    digest ^= bytes[i];
    digest *= kFnvPrime;
  }
}

// Folds a PNG's size and decoded RGB rows into the digest; false when it does not decode.
bool FoldPng(uint64_t& digest, const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  const uint32_t size[2] = {image.width, image.height};
  Fold(digest, reinterpret_cast<const uint8_t*>(size), sizeof size);
  Fold(digest, pixels.data(), pixels.size());
  return true;
}

struct DigestCase {
  const char* display;
  const char* depth;
  uint64_t digest;
};

// 160 x 120, 10 frames, seed 7.
const DigestCase kCases[] = {
    {"[D] Audio", "24", 0xe67810af87cc27c3ull},
    {"[D] Bezier", "24", 0x48f09ae1c61de855ull},
    {"[D] Bitmap", "24", 0x8d978b0deb449aa3ull},
    {"[D] Cyclic", "24", 0x643b7956f67ff1caull},
    {"[D] Flow", "24", 0xcf6dc313142759f9ull},
    {"[D] Line", "24", 0x285e4b4b992d4d4eull},
    {"[D] Pattern", "24", 0xa8be699d801ff844ull},
    {"[D] Squiggle", "24", 0x1256a0e4a05634aaull},
    {"[D] Stain", "24", 0x694ec281ab377601ull},
    {"[D] Star", "24", 0x4829b77e5cc5800bull},
    {"[D] Vortex", "24", 0xe7968913e2117968ull},
    {"[D] Whip", "24", 0x6f443d589823b2b6ull},
    {"[R] Saved Sound Settings", "24", 0x166e1ab2d213cdd1ull},
    {"Three Planes", "24", 0xe1e19820cf7e044full},
    {"[D] Audio", "8", 0xe67810af87cc27c3ull},
    {"[D] Bezier", "8", 0x48f09ae1c61de855ull},
    {"[D] Bitmap", "8", 0x8d978b0deb449aa3ull},
    {"[D] Cyclic", "8", 0x643b7956f67ff1caull},
    {"[D] Flow", "8", 0xcf6dc313142759f9ull},
    {"[D] Line", "8", 0x285e4b4b992d4d4eull},
    {"[D] Pattern", "8", 0xa8be699d801ff844ull},
    {"[D] Squiggle", "8", 0x1256a0e4a05634aaull},
    {"[D] Stain", "8", 0x694ec281ab377601ull},
    {"[D] Star", "8", 0x4829b77e5cc5800bull},
    {"[D] Vortex", "8", 0xe7968913e2117968ull},
    {"[D] Whip", "8", 0x6f443d589823b2b6ull},
    {"[R] Saved Sound Settings", "8", 0x166e1ab2d213cdd1ull},
    {"Three Planes", "8", 0x8c886b779e04af24ull},
};

// Empties a folder, then copies the fixture files of `from` (if it exists) into it.
void FillFolder(const fs::path& folder, const fs::path& from) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  if (!fs::exists(from)) return;
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
}

class RenderDigestTest : public ::testing::TestWithParam<DigestCase> {
 protected:
  void SetUp() override {
    RunResult r = RunVelmo({"display", "list"});  // the first run makes the folders
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path data = env.dataHome() / "velmo";
    const fs::path fixtures = fs::path(VELMO_SOURCE_DIR) / "tests" / "data" / "render_digests";
    FillFolder(data / "Settings", fixtures);
    FillFolder(data / "Images", fixtures / "Images");
    FillFolder(data / "Warps", fixtures / "Warps");
    for (const char* empty : {"Palettes", "Blends", "PlugIns"}) FillFolder(data / empty, {});
  }
  IsolatedEnv env;
};

TEST_P(RenderDigestTest, RenderIsUnchanged) {
  const DigestCase& c = GetParam();
  TempDir out;
  RunResult r = RunVelmo({"render", c.display, "--size", "160x120", "--frames", "10", "--seed", "7",
                          "--depth", c.depth, "--out", (out.path() / "frames").string() + "/"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(out.path() / "frames"))
    frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), 10u);
  uint64_t digest = kFnvOffset;
  for (const fs::path& frame : frames) ASSERT_TRUE(FoldPng(digest, frame)) << frame;
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, c.digest) << c.display << " at depth " << c.depth << ": " << text;
}

std::string CaseName(const ::testing::TestParamInfo<DigestCase>& info) {
  std::string name;
  for (const char* p = info.param.display; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name + "_" + info.param.depth;
}

INSTANTIATE_TEST_SUITE_P(Displays, RenderDigestTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
// Surfaces smaller than the output (a low --detail) are stretched to it, by fractions in both
// directions: 230 x 170 from a 100 x 75 surface, 10 frames, seed 7.
const DigestCase kStretchedCases[] = {
    {"Three Planes", "24", 0x42f9405bbf4f85bbull}, {"Three Planes", "8", 0xfdd99be9a62d24ffull}, {"[D] Line", "24", 0xbd3c228a6f43b53aull},
    {"[D] Line", "8", 0xbd3c228a6f43b53aull},      {"[D] Stain", "24", 0xab334192d330488eull},
};

using StretchedDigestTest = RenderDigestTest;

TEST_P(StretchedDigestTest, StretchedRenderIsUnchanged) {
  const DigestCase& c = GetParam();
  TempDir out;
  RunResult r = RunVelmo({"render", c.display, "--size", "230x170", "--detail", "25", "--frames",
                          "10", "--seed", "7", "--depth", c.depth, "--out",
                          (out.path() / "frames").string() + "/"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(out.path() / "frames"))
    frames.push_back(entry.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), 10u);
  uint64_t digest = kFnvOffset;
  for (const fs::path& frame : frames) ASSERT_TRUE(FoldPng(digest, frame)) << frame;
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, c.digest) << c.display << " at depth " << c.depth << ": " << text;
}

INSTANTIATE_TEST_SUITE_P(Displays, StretchedDigestTest, ::testing::ValuesIn(kStretchedCases),
                         CaseName);

// The frame's row loops run in bands on worker threads; any number of them gives the bytes of
// one. Sizes: the surface's own size (composed straight into the output), wider than the
// largest surface (the stretch), and a 256-colour output.
struct ThreadsCase {
  const char* display;
  const char* size;
  const char* depth;
};

const ThreadsCase kThreadsCases[] = {
    {"Three Planes", "1600x1200", "24"},
    {"Three Planes", "2400x1350", "24"},
    {"Three Planes", "2400x1350", "8"},
    {"[D] Line", "2400x1350", "24"},
};

using RenderThreadsTest = RenderDigestTest;

std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

TEST_F(RenderThreadsTest, AnyThreadCountGivesTheSameBytes) {
  TempDir out;
  for (const ThreadsCase& c : kThreadsCases) {
    std::string pictures[2];
    const char* threads[2] = {"1", "4"};
    for (int i = 0; i < 2; ++i) {
      const fs::path png = out.path() / ("t" + std::string(threads[i]) + ".png");
      RunResult r = RunVelmo({"render", c.display, "--size", c.size, "--depth", c.depth, "--frames",
                              "3", "--seed", "7", "--threads", threads[i], "--png-level", "0",
                              "--out", png.string()});
      ASSERT_EQ(r.status, 0) << r.err;
      pictures[i] = ReadBytes(png);
    }
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_TRUE(pictures[0] == pictures[1])
        << c.display << " at " << c.size << ", depth " << c.depth;
  }
}

}  // namespace velmo::test
