// The feed: a sliding window of the newest kAnalysisWindow frames, analysed after every hop
// of 20 ms; the levels smoothed by analyserStep; track texts from the players; requests.
#include "sonivar/feed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/sound_analysis.h"
#include "sonivar/mpris.h"

namespace velmo::sonivar {

// Runs the loop that turns audio into levels in the shared block. A full pass reads one hop,
// slides it into the window, analyses and smooths, writes the levels, and then serves key requests
// and track texts. Requests go from the block through RequestWatcher to the MprisClient, and texts
// come back through TrackWriter. The stop flags are tested between reads, so a blocked read has to
// return before they take effect.
volatile std::sig_atomic_t stopRequested = 0;
SoundBlock* volatile signalBlock = nullptr;

namespace {

void CopyText(char* field, size_t size, const std::string& text) {
  // Clearing the whole field leaves no tail of a longer old text, and copying at most size - 1
  // bytes keeps a final zero: a 64-byte field takes 63 bytes of text.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The saver's requests, each consumed when served; digitKey acts when it changes.
class RequestWatcher {
 public:
  // Starts from the digit already in the block, so one left from earlier does not cause a seek.
  explicit RequestWatcher(SoundBlock& block) : lastDigit_(block.digitKey) {}
  void Serve(SoundBlock& block, MprisClient* player) {
    const int32_t track = block.trackStep;
    if (track != 0) {
      // Zeroed even without a player, so the request is not served again on the next pass. A step
      // of -3 sends kPrevious three times; a step of 50 is cut to 20 commands.
      block.trackStep = 0;
      for (int32_t i = 0; player != nullptr && i < std::min(std::abs(track), 20); ++i)
        player->Send(track > 0 ? PlayerCommand::kNext : PlayerCommand::kPrevious);
    }
    const int32_t volume = block.volumeStep;
    if (volume != 0) {
      block.volumeStep = 0;
      for (int32_t i = 0; player != nullptr && i < std::min(std::abs(volume), 20); ++i)
        player->Send(volume > 0 ? PlayerCommand::kVolumeUp : PlayerCommand::kVolumeDown);
    }
    const uint16_t digit = block.digitKey;
    if (digit != lastDigit_) {
      // A value above 9 is remembered but seeks nowhere, so the former digit counts as a change
      // when it comes back.
      lastDigit_ = digit;
      if (player != nullptr && digit <= 9) player->Send(PlayerCommand::kSeekTenths, digit);
    }
  }

 private:
  uint16_t lastDigit_;
};

class TrackWriter {
 public:
  void Update(SoundBlock& block, MprisClient& player) {
    uint32_t generation = 0;
    const TrackTexts t = player.Track(&generation);
    // An unchanged generation means the same texts, so the block is left alone.
    if (generation == generation_) return;
    generation_ = generation;
    // The overlay shows text 3, 1 and 2 one per line: artist, title, album.
    CopyText(block.trackText3, sizeof block.trackText3, t.artist);
    CopyText(block.trackText1, sizeof block.trackText1, t.title);
    CopyText(block.trackText2, sizeof block.trackText2, t.album);
    block.trackChangeCount = block.trackChangeCount + 1;
  }

 private:
  uint32_t generation_ = 0;
};

}  // namespace

int RunFeed(SoundBlock& block, std::unique_ptr<AudioInput> input, const FeedOptions& options) {
  std::unique_ptr<MprisClient> player;
  if (options.playerControl) player = std::make_unique<MprisClient>();
  RequestWatcher requests(block);
  TrackWriter tracks;
  std::unique_ptr<SoundAnalyser> analyser;
  std::vector<float> left(kAnalysisWindow, 0.0f), right(kAnalysisWindow, 0.0f);
  std::vector<float> hopL, hopR;
  SoundLevels previous;
  uint64_t total = 0;
  int status = 0;
  while (stopRequested == 0 && block.quitRequest == 0) {
    if (!input) {  // the server went away: try again once a second
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::string why;
      if (options.reopen) input = options.reopen(&why);
      continue;
    }
    if (!analyser || analyser->sampleRate() != input->sampleRate()) {
      analyser = std::make_unique<SoundAnalyser>(input->sampleRate());
      // Frames taken at another rate no longer count as real ones for the new analyser.
      total = 0;
    }
    // A fiftieth of a second: 960 frames at 48000 Hz.
    const size_t hop = std::max<size_t>(1, input->sampleRate() / 50);
    hopL.resize(hop);
    hopR.resize(hop);
    std::string error;
    const long got = input->Read(hopL.data(), hopR.data(), hop, &error);
    if (got == kInterrupted) continue;
    if (got < 0) {
      // Without this the displays would hold the last levels while the input is down.
      ClearLevels(block);
      std::fprintf(stderr, "sonivar: %s\n", error.c_str());
      if (!options.reopen) {
        status = 1;
        break;
      }
      input.reset();
      continue;
    }
    if (got == 0) break;  // the end of the file or the pipe
    // Both channels move left by n and the newest n frames fill the end; a hop longer than the
    // window gives only its last kAnalysisWindow frames.
    const size_t n = static_cast<size_t>(std::min<long>(got, kAnalysisWindow));
    std::move(left.begin() + n, left.end(), left.begin());
    std::move(right.begin() + n, right.end(), right.begin());
    std::copy(hopL.begin() + (got - n), hopL.begin() + got, left.end() - n);
    std::copy(hopR.begin() + (got - n), hopR.begin() + got, right.end() - n);
    total += static_cast<uint64_t>(got);
    // Until enough frames have come, only the real ones at the window's end are analysed, not the
    // zeros before them.
    const size_t real = static_cast<size_t>(std::min<uint64_t>(total, kAnalysisWindow));
    SoundLevels levels;
    analyser->Analyse(left.data() + (kAnalysisWindow - real),
                      right.data() + (kAnalysisWindow - real), real, &levels);
    SmoothLevels(previous, block.analyserStep, &levels);
    previous = levels;
    if (stopRequested != 0) break;  // never re-raise soundActive after a stop signal
    WriteLevels(block, levels);
    requests.Serve(block, player.get());
    if (player) tracks.Update(block, *player);
  }
  if (block.quitRequest != 0) block.quitRequest = 0;  // served
  ClearLevels(block);
  return status;
}

}  // namespace velmo::sonivar
