// The host entry points of libvelmo.so, driven as an embedding program drives them: looked
// up with dlsym, drawing into the test's own pixel buffer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "displays/context.h"
#include "displays/host_entry.h"
#include "engine/sound_block.h"
#include "include/velmo/host.h"
#include "support/test_env.h"
#include "support/time_limit.h"
#include "support/x_session.h"

namespace velmo::test {
namespace {

// Fills a host buffer before drawing, so that a pixel written as black can still be told from one
// never written.
constexpr uint32_t kUntouched = 0x55555555u;

struct Exports {
  VelmoInitializeSaver initialize = nullptr;
  VelmoDisplayAFrame displayAFrame = nullptr;
  VelmoStartAnimationThread startThread = nullptr;
  VelmoCleanUpSaver cleanUp = nullptr;
};

// A host pixel buffer of its own.
struct HostBuffer {
  // target.pixels points into this object's own vector, so a copied HostBuffer would still draw
  // into the original's pixels. The stride is in bytes, and the target's rectangle stays all zero
  // unless a test sets it.
  HostBuffer(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h, kUntouched) {
    target.pixels = pixels.data();
    target.width = w;
    target.height = h;
    target.stride = 4 * w;
    target.pixelFormat = VELMO_PIXELS_XRGB8888;
  }
  int64_t Lit() const {
    int64_t n = 0;
    // The mask drops the unused top byte, so 0xFF000000 counts as black and not as lit.
    for (uint32_t p : pixels) n += p != kUntouched && (p & 0xFFFFFFu) != 0;
    return n;
  }
  std::vector<uint32_t> pixels;
  VelmoHostTarget target{};
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string library =
        (std::filesystem::path(VELMO_BINARY).parent_path() / "libvelmo.so").string();
    // RTLD_NOW resolves the library's functions at load, so an unresolved one fails here with a
    // dlerror message and not in the middle of a test.
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    api.initialize = reinterpret_cast<VelmoInitializeSaver>(dlsym(handle, "InitializeSaver"));
    api.displayAFrame = reinterpret_cast<VelmoDisplayAFrame>(dlsym(handle, "DisplayAFrame"));
    api.startThread =
        reinterpret_cast<VelmoStartAnimationThread>(dlsym(handle, "StartAnimationThread"));
    api.cleanUp = reinterpret_cast<VelmoCleanUpSaver>(dlsym(handle, "CleanUpSaver"));
    ASSERT_TRUE(api.initialize && api.displayAFrame && api.startThread && api.cleanUp);
  }
  void TearDown() override {
    // Clean-up has to run before dlclose, while the library's code is still mapped and its
    // animation thread may be running. The null checks matter because TearDown also runs when an
    // assertion in SetUp fails.
    if (api.cleanUp != nullptr) api.cleanUp();
    if (handle != nullptr) dlclose(handle);
  }
  SoundBlock Block() {
    SoundBlock copy{};
    std::string error;
    EXPECT_TRUE(PeekSoundBlock(&copy, &error)) << error;
    return copy;
  }

  IsolatedEnv env;
  void* handle = nullptr;
  Exports api;
};

TEST_F(HostTest, AHundredFramesChangeTheHostBufferAfterASilentSetUp) {
  ASSERT_EQ(api.initialize(), 1);
  HostBuffer buffer(160, 120);
  ASSERT_EQ(api.displayAFrame(&buffer.target), 1);
  EXPECT_EQ(buffer.Lit(), 0) << "the set-up call draws no frame";
  std::set<std::vector<uint32_t>> seen;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(api.displayAFrame(&buffer.target), 1);
    // Keeps every tenth picture, from i = 9 to 99. At least five of these ten must differ.
    if (i % 10 == 9) seen.insert(buffer.pixels);
  }
  EXPECT_GT(buffer.Lit(), 0);
  EXPECT_GE(seen.size(), 5u) << "the picture hardly changes";
  EXPECT_EQ(api.displayAFrame(nullptr), 1) << "no target: nothing drawn";
}

TEST_F(HostTest, ANewRectangleIsDrawnWithoutReopeningTheSurface) {
  ASSERT_EQ(api.initialize(), 1);
  HostBuffer first(160, 120);
  ASSERT_EQ(api.displayAFrame(&first.target), 1);
  // The first call only sets up; this second one draws a frame, so the surface noted below is
  // already in use.
  ASSERT_EQ(api.displayAFrame(&first.target), 1);
  const Context* ctx = HostedContext();
  ASSERT_NE(ctx, nullptr);
  const uint8_t* surface = ctx->output.planeSurface[0].surface().pixels;
  const int32_t width = ctx->output.width;

  HostBuffer second(200, 150);
  second.target.left = 20;
  second.target.top = 10;
  second.target.right = 120;
  second.target.bottom = 85;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(api.displayAFrame(&second.target), 1);
  // An unchanged pixel address and width show that the new target reused the surface opened for
  // the 160 x 120 buffer.
  EXPECT_EQ(ctx->output.planeSurface[0].surface().pixels, surface);
  EXPECT_EQ(ctx->output.width, width);
  int64_t outside = 0, inside = 0;
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      // Right and bottom are exclusive: 120 - 20 = 100 columns and 85 - 10 = 75 rows.
      const bool in = x >= 20 && x < 120 && y >= 10 && y < 85;
      const uint32_t p = second.pixels[static_cast<size_t>(y) * 200 + x];
      (in ? inside : outside) += p != kUntouched;
    }
  EXPECT_EQ(outside, 0);
  // Black pixels count too, so the whole rectangle must have been written, not just its lit parts.
  EXPECT_EQ(inside, 100 * 75);
}

TEST_F(HostTest, CountsInTheSoundBlockAreNeitherDoubledNorLeft) {
  ASSERT_EQ(api.initialize(), 1);
  ASSERT_EQ(api.initialize(), 1);  // again without a clean-up
  // The braces make a copy, since a packed field cannot be bound to the reference EXPECT_EQ takes.
  EXPECT_EQ(int32_t{Block().saverCount}, 1);
  EXPECT_EQ(int32_t{Block().userCount}, 1);
  EXPECT_EQ(api.cleanUp(), 1);  // without a frame
  EXPECT_EQ(int32_t{Block().saverCount}, 0);
  EXPECT_EQ(int32_t{Block().userCount}, 0);
  EXPECT_EQ(HostedContext(), nullptr);
  EXPECT_EQ(api.cleanUp(), 1);  // twice
}

TEST_F(HostTest, AFrameBeforeInitializingInitializesAndBadTargetsAreRefused) {
  HostBuffer buffer(64, 48);
  buffer.target.pixelFormat = 99;
  // The call fails on the unknown format, yet the program is initialised by then, as the count of
  // 1 below confirms.
  EXPECT_EQ(api.displayAFrame(&buffer.target), 0);
  ASSERT_NE(HostedContext(), nullptr) << "the call initialised the program";
  EXPECT_EQ(int32_t{Block().saverCount}, 1);
  buffer.target.pixelFormat = VELMO_PIXELS_XRGB8888;
  // A row of 64 pixels at 4 bytes needs 256 bytes, so a stride of 8 must be refused.
  buffer.target.stride = 8;
  EXPECT_EQ(api.startThread(&buffer.target), 0);
}

TEST_F(HostTest, TheAnimationThreadDrawsIntoTheBufferUntilCleanUp) {
  ASSERT_EQ(api.initialize(), 1);
  HostBuffer buffer(96, 72);
  ASSERT_EQ(api.startThread(&buffer.target), 1);
  const Context* ctx = HostedContext();
  ASSERT_NE(ctx, nullptr);
  // The count is written by the animation thread, so it is polled with an atomic load.
  EXPECT_TRUE(BecomesTrueWithin(kWaitLimit, [&] { return ctx->animation.frameCount.load() >= 5; }))
      << "no frames within the time limit";
  // The clean-up must come before the buffer is read, and before it goes out of scope, because the
  // animation thread draws into it until then.
  EXPECT_EQ(api.cleanUp(), 1);
  EXPECT_GT(buffer.Lit(), 0);
  EXPECT_EQ(int32_t{Block().saverCount}, 0);
}

}  // namespace
}  // namespace velmo::test

namespace velmo::test {
namespace {

// The sample host program: its own SDL window on a private X server shows the display.
TEST(SampleHost, ShowsTheActiveDisplayInItsWindow) {
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no Xvfb";
  IsolatedEnv env;
  PrivateXServer x("800x600x24");
  ASSERT_FALSE(x.display().empty());
  const std::string host =
      (std::filesystem::path(VELMO_BINARY).parent_path() / "velmo-host").string();
  // The X and D-Bus client libraries SDL loads keep allocations to the end.
  Child child({host, "--frames", "100000"},
              {"DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0"});
  // An empty dump means the screen cannot be read yet, so it is tried again for up to 20 seconds.
  // More than 8 distinct pixel values rule out a blank window.
  EXPECT_TRUE(WaitFor(20000, [&] {
    const std::string dump = WindowDump(x.display(), "root");
    return !dump.empty() && DistinctPixels(dump, 800, 600) > 8;
  })) << "no picture on the screen";
  // With 100000 frames requested, the host should still be running here, so the exit status below
  // comes from SIGTERM.
  EXPECT_TRUE(child.Running());
  EXPECT_EQ(child.Terminate(10000), 0) << "SIGTERM reaches SDL as a quit event";
}

}  // namespace
}  // namespace velmo::test
