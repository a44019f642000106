// RIFF WAVE parsing: walk the chunks, take "fmt " and the first "data", convert the samples.
#include "platform/wav_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velmo {

namespace {

// Turns the bytes of a sound file into two 16-bit channels. ReadWavFile loads the file and passes
// it to ParseWav, which walks the chunks, remembers the format fields and, at the data chunk, has
// Sample convert each frame. The format must come before the data, and the output is written only
// once the format has been accepted, so a failed parse leaves it as it was.
uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One sample at p as -32768..32767.
int16_t Sample(const uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, p, 4);
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!(f == f)) return 0;  // NaN
    const float c = std::clamp(f, -1.0f, 1.0f);
    return static_cast<int16_t>(std::clamp(static_cast<int>(c * 32767.0f), -32768, 32767));
  }
  switch (bits) {
    case 8:
      // 8-bit samples are unsigned around 128: 0 gives -32768 and 255 gives 32512.
      return static_cast<int16_t>((p[0] - 128) * 256);
    case 16:
      return static_cast<int16_t>(U16(p));
    case 24:
      // Keeps the top two of three bytes; the lowest is dropped.
      return static_cast<int16_t>(p[1] | p[2] << 8);
    default:
      return static_cast<int16_t>(p[2] | p[3] << 8);
  }
}

}  // namespace

bool ParseWav(const uint8_t* data, size_t size, WavAudio* audio, std::string* error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  bool haveFormat = false;
  size_t pos = 12;
  // Room for the 8-byte chunk header also keeps body within size, so available cannot wrap below
  // zero.
  while (pos + 8 <= size) {
    const uint8_t* chunk = data + pos;
    const uint32_t length = U32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) break;
      format = U16(data + body);
      channels = U16(data + body + 2);
      rate = U32(data + body + 4);
      blockAlign = U16(data + body + 12);
      bits = U16(data + body + 14);
      if (format == 0xFFFE && length >= 26 && available >= 26) format = U16(data + body + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "the data chunk comes before the format chunk";
        return false;
      }
      const bool isFloat = format == 3;
      // The blockAlign test keeps both samples read inside their frame and rules out a zero
      // divisor below: 16-bit stereo needs at least 4.
      if ((format != 1 && !isFloat) || channels == 0 || rate == 0 || rate > 768000 ||
          (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32)) ||
          blockAlign < channels * (bits / 8)) {
        *error = "unsupported WAVE format (PCM 8/16/24/32-bit or 32-bit float only)";
        return false;
      }
      // A length past the end (streams written without a final size) takes what is there.
      const size_t bytes = std::min<size_t>(length, available);
      const size_t frames = std::min(bytes / blockAlign, kMaxWavFrames);
      audio->sampleRate = rate;
      audio->left.resize(frames);
      audio->right.resize(frames);
      const int step = bits / 8;
      for (size_t i = 0; i < frames; ++i) {
        // Stepping by blockAlign passes over channels beyond the second.
        const uint8_t* f = data + body + i * blockAlign;
        audio->left[i] = Sample(f, bits, isFloat);
        audio->right[i] = channels > 1 ? Sample(f + step, bits, isFloat) : audio->left[i];
      }
      return true;
    }
    // Chunks are padded to even length, so a length of 5 advances 6 bytes. The next line ends the
    // walk if the sum wraps or runs past the end.
    const size_t next = body + static_cast<size_t>(length) + (length & 1);
    if (next <= pos || next > size) break;
    pos = next;
  }
  *error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

bool ReadWavFile(const std::string& path, WavAudio* audio, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  in.seekg(0);
  // 1 GiB at most: over an hour of 8-channel 24-bit audio.
  if (length < 0 || length > (int64_t{1} << 30)) {
    *error = path + ": too large for a sound file";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  // An empty file skips the read and is then refused by ParseWav for its size.
  if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
    *error = "cannot read " + path;
    return false;
  }
  std::string why;
  if (!ParseWav(bytes.data(), bytes.size(), audio, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace velmo
