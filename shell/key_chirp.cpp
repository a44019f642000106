// Queued audio: the chirp is a few hundred samples handed to the device at once.
#include "shell/key_chirp.h"

#include <cmath>

namespace velmo {

// Plays a short chirp by queueing samples on an SDL audio device. The first Sound call tries to
// open the device, and a failed try is not repeated. The destructor closes the device before
// leaving the audio subsystem.
KeyChirp::~KeyChirp() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<int16_t> KeyChirp::Samples(int rate) {
  std::vector<int16_t> out;
  // At 44100 this gives 44 samples a beep, 220 in all; rates below 1000 still get one.
  const int perBeep = rate / 1000 > 0 ? rate / 1000 : 1;
  for (int beep = 0; beep < 5; ++beep) {
    const double hz = 1000.0 + 200.0 * beep;
    for (int i = 0; i < perBeep; ++i)
      out.push_back(static_cast<int16_t>(8000.0 * std::sin(6.283185307 * hz * i / rate)));
  }
  return out;
}

void KeyChirp::Sound() {
  if (!tried_) {
    tried_ = true;
    initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (initialised_) {
      SDL_AudioSpec want{}, have{};
      want.freq = 44100;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      rate_ = have.freq > 0 ? have.freq : 44100;
      // SDL opens devices paused, so queued samples would not play without this.
      if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
    }
  }
  if (device_ == 0) return;
  const std::vector<int16_t> samples = Samples(rate_);
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

}  // namespace velmo
