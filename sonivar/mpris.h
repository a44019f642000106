// The desktop's media players through MPRIS on the session bus: the playing player's track
// (title, artist, album) for the block's track texts, and the saver's player keys (next and
// previous track, volume, digits seek to tenths of the track). Runs on a thread of its own so
// that a slow player never delays the block. Without a session bus it says so once and does
// nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace velmo::sonivar {

struct TrackTexts {
  std::string title, artist, album;
  bool operator==(const TrackTexts&) const = default;
};

enum class PlayerCommand { kNext, kPrevious, kVolumeUp, kVolumeDown, kSeekTenths };

class MprisClient {
 public:
  MprisClient();
  ~MprisClient();
  MprisClient(const MprisClient&) = delete;
  MprisClient& operator=(const MprisClient&) = delete;

  // The current track and a number that changes whenever it does.
  TrackTexts Track(uint32_t* generation);
  // Queues a command for the player (tenths: 0..9 for kSeekTenths).
  void Send(PlayerCommand command, int tenths = 0);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<PlayerCommand, int>> commands_;
  TrackTexts track_;
  uint32_t generation_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmo::sonivar
