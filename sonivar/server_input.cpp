// Capture through the PulseAudio client library's simple API, which PipeWire's PulseAudio
// service answers too. Records 48 kHz stereo floats in fragments of 10 ms.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <vector>

#include "sonivar/audio_input.h"

namespace velmo::sonivar {

namespace {

constexpr uint32_t kRate = 48000;

class ServerInput final : public AudioInput {
 public:
  explicit ServerInput(pa_simple* s) : s_(s) {}
  ~ServerInput() override { pa_simple_free(s_); }
  uint32_t sampleRate() const override { return kRate; }
  long Read(float* left, float* right, size_t count, std::string* error) override {
    buffer_.resize(count * 2);
    int err = 0;
    if (pa_simple_read(s_, buffer_.data(), buffer_.size() * sizeof(float), &err) < 0) {
      *error = std::string("the sound server stopped delivering audio: ") + pa_strerror(err);
      return -1;
    }
    for (size_t i = 0; i < count; ++i) {
      left[i] = Clean(buffer_[2 * i]);
      right[i] = Clean(buffer_[2 * i + 1]);
    }
    return static_cast<long>(count);
  }

 private:
  static float Clean(float v) { return v == v ? (v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v) : 0.0f; }
  pa_simple* s_;
  std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<AudioInput> OpenServerInput(const std::string& device, std::string* error) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_FLOAT32LE;
  sampleFormat.rate = kRate;
  sampleFormat.channels = 2;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = kRate / 100 * 2 * sizeof(float);
  const std::string source = device.empty() ? "@DEFAULT_MONITOR@" : device;
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "sonivar", PA_STREAM_RECORD, source.c_str(),
                               "sound analysis", &sampleFormat, nullptr, &attr, &err);
  if (s == nullptr) {
    if (err == PA_ERR_CONNECTIONREFUSED || err == PA_ERR_INVALIDSERVER ||
        err == PA_ERR_CONNECTIONTERMINATED || err == PA_ERR_ACCESS)
      *error = std::string(
                   "no audio server is reachable (PulseAudio or PipeWire's PulseAudio "
                   "service; PULSE_SERVER chooses another): ") +
               pa_strerror(err);
    else
      *error = "cannot capture from " + source + ": " + pa_strerror(err);
    return nullptr;
  }
  return std::make_unique<ServerInput>(s);
}

}  // namespace velmo::sonivar
