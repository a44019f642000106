// libsndfile behind AudioFileReader: a file by path or a memory image through its virtual
// I/O, read in blocks of interleaved floats and split into left and right.
#include "platform/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmo {

namespace {

// Opens sound through libsndfile and delivers it as clamped stereo floats. Open and OpenMemory
// first close what the reader held, then pass the new handle to Finish, which checks the format
// and stores it; Read then pulls blocks into a reused buffer and splits them. DecodeRawPcm needs
// neither a reader nor libsndfile.
constexpr size_t kReadBlock = 4096;  // frames per libsndfile call

// Finite and within -1..1 (NaN reads as silence).
float Clean(float v) {
  // NaN is the only value unequal to itself, and std::clamp would let it through; infinities end
  // at -1 or 1.
  if (!(v == v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

AudioFileReader::~AudioFileReader() {
  Close();
}

void AudioFileReader::Close() {
  // Closed before memory_ is cleared, since a memory reader's handle was opened on that address.
  if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
  file_ = nullptr;
  memory_ = Memory{};
  rate_ = 0;
  channels_ = 0;
  frames_ = 0;
}

// Takes over the handle: it either ends up in file_ or is closed here, so the callers never close
// it.
bool AudioFileReader::Finish(void* handle, const std::string& what, std::string* error) {
  auto* sf = static_cast<SNDFILE*>(handle);
  if (sf == nullptr) {
    *error = "cannot read the audio file " + what + ": " + sf_strerror(nullptr);
    return false;
  }
  SF_INFO info{};
  sf_command(sf, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  // Read relies on at least one channel, because it takes frame[0] and sizes its buffer by the
  // channel count.
  if (info.channels < 1 || info.samplerate < 1 || info.samplerate > 768000) {
    *error = "cannot read the audio file " + what + ": " + std::to_string(info.channels) +
             " channels at " + std::to_string(info.samplerate) + " Hz";
    sf_close(sf);
    return false;
  }
  // Integer samples read as floats in -1..1 (libsndfile's default normalisation).
  file_ = sf;
  rate_ = static_cast<uint32_t>(info.samplerate);
  channels_ = info.channels;
  frames_ = info.frames;
  return true;
}

bool AudioFileReader::Open(const std::string& path, std::string* error) {
  Close();
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  return Finish(sf, path, error);
}

bool AudioFileReader::OpenMemory(const uint8_t* data, size_t size, std::string* error) {
  Close();
  // Filled before sf_open_virtual, which already reads and seeks through the callbacks while
  // opening.
  memory_ = Memory{data, static_cast<int64_t>(size), 0};
  static SF_VIRTUAL_IO io = {
      [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->size; },
      [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto* m = static_cast<Memory*>(user);
        int64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
        int64_t at = base + offset;
        // A seek outside 0..size fails and leaves the position as it was: from 40 in 100 bytes,
        // moving by -50 returns -1.
        if (at < 0 || at > m->size) return -1;
        m->at = at;
        return at;
      },
      [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        auto* m = static_cast<Memory*>(user);
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, m->size - m->at));
        if (n > 0) std::memcpy(ptr, m->data + m->at, static_cast<size_t>(n));
        m->at += n;
        return n;
      },
      [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->at; }};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &memory_);
  const bool ok = Finish(sf, "(in memory)", error);
  if (!ok) memory_ = Memory{};
  return ok;
}

size_t AudioFileReader::Read(float* left, float* right, size_t count) {
  if (file_ == nullptr) return 0;
  auto* sf = static_cast<SNDFILE*>(file_);
  const size_t ch = static_cast<size_t>(channels_);
  size_t done = 0;
  while (done < count) {
    // A request for 10000 frames is read as 4096, 4096 and 1808; a short block ends the loop
    // early.
    const size_t want = std::min(kReadBlock, count - done);
    interleaved_.resize(want * ch);
    const sf_count_t got = sf_readf_float(sf, interleaved_.data(), static_cast<sf_count_t>(want));
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      const float* frame = &interleaved_[static_cast<size_t>(i) * ch];
      left[done + i] = Clean(frame[0]);
      right[done + i] = Clean(ch > 1 ? frame[1] : frame[0]);
    }
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < want) break;
  }
  return done;
}

size_t DecodeRawPcm(const uint8_t* bytes, size_t size, int channels, std::vector<float>* left,
                    std::vector<float>* right) {
  // Any count other than 1 is read as stereo.
  const size_t ch = channels == 1 ? 1 : 2;
  const size_t frameBytes = 2 * ch;
  const size_t frames = size / frameBytes;
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = bytes + i * frameBytes;
    // Low byte first: the bytes 00 80 form -32768 and give -1.0, while 32767 stays just below 1.
    const float l = static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
    const float r = ch > 1 ? static_cast<int16_t>(p[2] | p[3] << 8) / 32768.0f : l;
    left->push_back(l);
    right->push_back(r);
  }
  // Ten stereo bytes hold two frames of 4 bytes, so 8 is returned and the caller keeps the other
  // 2.
  return frames * frameBytes;
}

}  // namespace velmo
