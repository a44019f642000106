// The key chirp: five beeps of 1 ms at 1000, 1200, 1400, 1600 and 1800 Hz through SDL audio.
// The audio device opens at the first chirp; without one the chirp is silent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace velmo {

class KeyChirp {
 public:
  KeyChirp() = default;
  ~KeyChirp();
  KeyChirp(const KeyChirp&) = delete;
  KeyChirp& operator=(const KeyChirp&) = delete;
  void Sound();
  // The chirp's samples (mono, signed 16-bit) at `rate` samples per second.
  static std::vector<int16_t> Samples(int rate);

 private:
  bool tried_ = false;
  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
};

}  // namespace velmo
