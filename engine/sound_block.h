// The shared sound block: 5206 bytes, packed little-endian, shared between the analyser,
// every saver process and the configuration sheet. Layout is fixed byte for byte.
// The block lives in POSIX shared memory, paired with a named semaphore for the analyser.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmo {

constexpr uint32_t kSoundBlockSize = 5206;
constexpr uint32_t kSoundBlockVersion = 14;
constexpr int kBandCount = 16;

#pragma pack(push, 1)
struct SoundBlock {
  uint32_t blockSize;              // 0
  uint32_t blockVersion;           // 4
  uint8_t reserved8[4];            // 8
  float leftVolume;                // 12
  float rightVolume;               // 16
  float volumeScale;               // 20
  uint32_t sampleCount;            // 24
  uint32_t analyserStep;           // 28
  float bandScale;                 // 32
  uint8_t reserved36[64];          // 36
  float bandsA[kBandCount];        // 100
  float bandsB[kBandCount];        // 164
  uint8_t reserved228[12];         // 228
  char trackText1[64];             // 240
  char trackText2[64];             // 304
  char trackText3[64];             // 368
  uint32_t trackChangeCount;       // 432
  uint8_t reserved436[8];          // 436
  uint16_t analyserVersion[2];     // 444
  uint8_t reserved448[8];          // 448
  uint16_t saverVersion[2];        // 456
  uint8_t reserved460[12];         // 460
  int32_t saverCount;              // 472
  uint32_t displaySoundFlag;       // 476
  uint32_t soundNeeded;            // 480
  uint32_t settingsReadFlag;       // 484 (written 1 when settings are read; not read here)
  uint32_t syncEnabled;            // 488
  int32_t fullScreenCount;         // 492
  uint32_t autoGain;               // 496
  uint8_t reserved500[266];        // 500
  uint32_t slowCpu;                // 766
  uint32_t soundActive;            // 770
  int32_t userCount;               // 774
  char displayName[260];           // 778
  uint32_t restartRequest;         // 1038
  uint32_t captureDisplayRequest;  // 1042
  int32_t trackStep;               // 1046
  uint16_t digitKey;               // 1050
  int32_t volumeStep;              // 1052
  uint32_t quitRequest;            // 1056
  uint32_t previewReloadRequest;   // 1060
  uint32_t livePreviewFlag;        // 1064
  uint32_t recordFramesRequest;    // 1068
  uint32_t wallpaperRequest;       // 1072
  uint32_t screenCaptureRequest;   // 1076
  uint8_t reserved1080[4126];      // 1080 .. 5206
};
#pragma pack(pop)

static_assert(sizeof(SoundBlock) == kSoundBlockSize);
static_assert(offsetof(SoundBlock, leftVolume) == 12);
static_assert(offsetof(SoundBlock, analyserStep) == 28);
static_assert(offsetof(SoundBlock, bandScale) == 32);
static_assert(offsetof(SoundBlock, bandsA) == 100);
static_assert(offsetof(SoundBlock, bandsB) == 164);
static_assert(offsetof(SoundBlock, trackText1) == 240);
static_assert(offsetof(SoundBlock, trackChangeCount) == 432);
static_assert(offsetof(SoundBlock, analyserVersion) == 444);
static_assert(offsetof(SoundBlock, saverVersion) == 456);
static_assert(offsetof(SoundBlock, saverCount) == 472);
static_assert(offsetof(SoundBlock, syncEnabled) == 488);
static_assert(offsetof(SoundBlock, autoGain) == 496);
static_assert(offsetof(SoundBlock, slowCpu) == 766);
static_assert(offsetof(SoundBlock, soundActive) == 770);
static_assert(offsetof(SoundBlock, userCount) == 774);
static_assert(offsetof(SoundBlock, displayName) == 778);
static_assert(offsetof(SoundBlock, restartRequest) == 1038);
static_assert(offsetof(SoundBlock, digitKey) == 1050);
static_assert(offsetof(SoundBlock, volumeStep) == 1052);
static_assert(offsetof(SoundBlock, screenCaptureRequest) == 1076);
static_assert(offsetof(SoundBlock, reserved1080) == 1080);

// The shared-memory and semaphore names in use: VELMO_SOUNDBLOCK_NAME as it stands when set,
// else the fixed names with a per-user suffix.
VELMO_EXPORT std::string SoundBlockName();
std::string SoundEventName();

// A mapped view of the shared block. Owns the mapping and the semaphore; a default-made
// view owns nothing. Move-only.
class VELMO_EXPORT SoundBlockView {
 public:
  SoundBlockView() = default;
  ~SoundBlockView() { Close(); }
  SoundBlockView(SoundBlockView&& other) noexcept;
  SoundBlockView& operator=(SoundBlockView&& other) noexcept;
  SoundBlockView(const SoundBlockView&) = delete;
  SoundBlockView& operator=(const SoundBlockView&) = delete;

  SoundBlock* get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  void Close();

 private:
  friend bool OpenSoundBlock(SoundBlockView& view, std::string* error);
  SoundBlock* block_ = nullptr;
  void* event_ = nullptr;  // sem_t*
};

// Creates or opens the named block. A new block is zeroed; an existing one must have size
// 5206 and version 14 or it is refused and left untouched. Writes size, version and the
// saver version. On failure returns false and says why in *error.
VELMO_EXPORT bool OpenSoundBlock(SoundBlockView& view, std::string* error);
// Copies the existing block without creating or changing it. False (with the reason) when
// no block exists or it is shorter than 5206 bytes.
VELMO_EXPORT bool PeekSoundBlock(SoundBlock* copy, std::string* error);
// Unmaps the view and closes the semaphore.
void CloseSoundBlock(SoundBlockView& view);

// Opener bookkeeping of saver windows and hosts (start and end) and the configuration sheet.
VELMO_EXPORT void CountSaverStart(SoundBlock& block);
VELMO_EXPORT void CountSaverEnd(SoundBlock& block, bool countedFullScreen);
VELMO_EXPORT void CountDialogStart(SoundBlock& block);
VELMO_EXPORT void CountDialogEnd(SoundBlock& block);

// F11 / F12: analyserStep lowered (not below 1) or raised (not above 20).
VELMO_EXPORT void StepAnalyser(SoundBlock& block, int delta);

// Zero-filled block with size and version set, for private (non-shared) use.
void InitPrivateSoundBlock(SoundBlock& block);

}  // namespace velmo
