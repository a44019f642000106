// velmo sound status: every field of the shared sound block by name.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/analyser_liveness.h"
#include "engine/sound_block.h"
#include "shell/commands.h"

namespace velmo {

namespace {

// Reads the shared sound block into a local copy, prints the fields of that copy as "name = value"
// lines, and then judges the block's size and version. When the stale check changes the local
// copy, RepairStaleBlock maps the real block and repeats the check there, so the printed copy and
// the shared memory are cleared separately. Exit status is 2 for wrong arguments, 1 for an
// unreadable or mismatched block, otherwise 0.
std::string Text(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

void PrintBlock(const SoundBlock& b) {
  // The helpers widen to long, unsigned long or double, so fields of different widths share one
  // format each.
  auto u = [](const char* name, unsigned long v) { std::printf("%s = %lu\n", name, v); };
  auto i = [](const char* name, long v) { std::printf("%s = %ld\n", name, v); };
  auto f = [](const char* name, double v) { std::printf("%s = %g\n", name, v); };
  auto s = [](const char* name, const std::string& v) {
    std::printf("%s = %s\n", name, v.c_str());
  };
  u("blockSize", b.blockSize);
  u("blockVersion", b.blockVersion);
  f("leftVolume", b.leftVolume);
  f("rightVolume", b.rightVolume);
  f("volumeScale", b.volumeScale);
  u("sampleCount", b.sampleCount);
  u("analyserStep", b.analyserStep);
  f("bandScale", b.bandScale);
  // Each band list becomes one line with a space before every value but the first: 0.5 and 0.25
  // give "0.5 0.25".
  std::string a, c;
  for (int k = 0; k < kBandCount; ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", k ? " " : "", b.bandsA[k]);
    a += buf;
    std::snprintf(buf, sizeof buf, "%s%g", k ? " " : "", b.bandsB[k]);
    c += buf;
  }
  s("bandsA", a);
  s("bandsB", c);
  // Text stops at the field's size, so a text that fills its field without a closing null is still
  // read within bounds.
  s("trackText1", Text(b.trackText1, sizeof b.trackText1));
  s("trackText2", Text(b.trackText2, sizeof b.trackText2));
  s("trackText3", Text(b.trackText3, sizeof b.trackText3));
  u("trackChangeCount", b.trackChangeCount);
  std::printf("analyserVersion = %u.%u\n", b.analyserVersion[0], b.analyserVersion[1]);
  std::printf("saverVersion = %u.%u\n", b.saverVersion[0], b.saverVersion[1]);
  i("saverCount", b.saverCount);
  u("displaySoundFlag", b.displaySoundFlag);
  u("soundNeeded", b.soundNeeded);
  u("syncEnabled", b.syncEnabled);
  i("fullScreenCount", b.fullScreenCount);
  u("autoGain", b.autoGain);
  u("slowCpu", b.slowCpu);
  u("soundActive", b.soundActive);
  i("userCount", b.userCount);
  s("displayName", Text(b.displayName, sizeof b.displayName));
  u("restartRequest", b.restartRequest);
  u("captureDisplayRequest", b.captureDisplayRequest);
  i("trackStep", b.trackStep);
  u("digitKey", b.digitKey);
  i("volumeStep", b.volumeStep);
  u("quitRequest", b.quitRequest);
  u("previewReloadRequest", b.previewReloadRequest);
  u("livePreviewFlag", b.livePreviewFlag);
  u("recordFramesRequest", b.recordFramesRequest);
  u("wallpaperRequest", b.wallpaperRequest);
  u("screenCaptureRequest", b.screenCaptureRequest);
}

// Opens the existing block (never creating one) and clears its stale activity.
void RepairStaleBlock() {
  // Without O_CREAT this fails when no block exists, and the repair then ends silently; the status
  // is printed all the same.
  const int fd = shm_open(SoundBlockName().c_str(), O_RDWR, 0);
  if (fd < 0) return;
  void* p = mmap(nullptr, kSoundBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping outlives the descriptor, so closing here is fine on both the success and the
  // failure path.
  close(fd);
  if (p == MAP_FAILED) return;
  ClearStaleSoundActive(*static_cast<SoundBlock*>(p));
  munmap(p, kSoundBlockSize);
}

}  // namespace

int RunSoundCommand(const Args& args) {
  if (args.size() != 1 || args[0] != "status") return Fail(2, "usage: velmo sound status");
  SoundBlock block;
  std::string error;
  if (!PeekSoundBlock(&block, &error)) return Fail(1, error);
  // An analyser that died without clearing soundActive: clear it in the block itself, so
  // that every reader sees it, and show the block as it now stands.
  if (ClearStaleSoundActive(block)) RepairStaleBlock();
  PrintBlock(block);
  // Checked after printing, so a mismatched block still shows its fields on standard output while
  // the complaint goes to standard error.
  if (block.blockSize != kSoundBlockSize || block.blockVersion != kSoundBlockVersion) {
    std::fprintf(stderr, "velmo: this block has size %u and version %u; the saver refuses it\n",
                 block.blockSize, block.blockVersion);
    return 1;
  }
  return 0;
}

}  // namespace velmo
