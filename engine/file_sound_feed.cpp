// Sound levels from an audio file in step with the virtual clock: at each feed the file is
// read on to the clock's time and the last kAnalysisWindow frames before it are analysed.
// Past the end of the file the window fills with silence.
#include "engine/file_sound_feed.h"

#include <algorithm>

#include "engine/engine.h"

namespace velmo {

bool FileSoundFeed::Open(const std::string& path, std::string* error) {
  if (!reader_.Open(path, error)) return false;
  analyser_ = std::make_unique<SoundAnalyser>(reader_.sampleRate());
  left_.assign(kAnalysisWindow, 0.0f);
  right_.assign(kAnalysisWindow, 0.0f);
  framesRead_ = 0;
  ended_ = false;
  return true;
}

uint64_t FileSoundFeed::LengthMs() const {
  if (reader_.sampleRate() == 0 || reader_.frames() <= 0) return 0;
  return static_cast<uint64_t>(reader_.frames()) * 1000 / reader_.sampleRate();
}

void FileSoundFeed::ReadUpTo(uint64_t frame) {
  float l[kAnalysisWindow], r[kAnalysisWindow];
  while (framesRead_ < frame) {
    // Frames older than one window before `frame` are never looked at: skip through them
    // in window-sized reads, keeping only the newest.
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(frame - framesRead_, kAnalysisWindow));
    size_t got = ended_ ? 0 : reader_.Read(l, r, want);
    if (got < want) {
      ended_ = true;
      std::fill(l + got, l + want, 0.0f);
      std::fill(r + got, r + want, 0.0f);
      got = want;
    }
    // Shift the window left by `got` and append.
    std::move(left_.begin() + got, left_.end(), left_.begin());
    std::move(right_.begin() + got, right_.end(), right_.begin());
    std::copy(l, l + got, left_.end() - got);
    std::copy(r, r + got, right_.end() - got);
    framesRead_ += got;
  }
}

void FileSoundFeed::Feed(Engine& ctx) {
  SoundBlock& b = ctx.Sound();
  const uint64_t end = static_cast<uint64_t>(ctx.Now()) * reader_.sampleRate() / 1000;
  ReadUpTo(end);
  // At the start fewer than a window of frames lie before the clock.
  const size_t real = static_cast<size_t>(std::min<uint64_t>(end, kAnalysisWindow));
  SoundLevels levels;
  analyser_->Analyse(left_.data() + (kAnalysisWindow - real),
                     right_.data() + (kAnalysisWindow - real), real, &levels);
  WriteLevels(b, levels);
}

}  // namespace velmo
