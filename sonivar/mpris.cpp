// MPRIS over libdbus: a private session-bus connection on the client's thread, polled once a
// second for the players and the playing one's metadata, and woken early by commands. Every
// call has a time limit, so a hung player costs at most that.
#include "sonivar/mpris.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace velmo::sonivar {

namespace {

// Keeps the playing player's track texts up to date and carries commands to it, on a thread that
// owns the bus connection. Send queues a command and wakes Run; Run takes the queue, picks a
// player, carries the commands out and reads the metadata again. Track hands out the latest texts
// with a generation that grows when they change. The mutex guards the queue, the texts and the
// stop flag but is not held during bus calls, so a slow player does not block the feed.
constexpr int kCallMs = 500;
// A bus name that starts with this belongs to a player; the rest of the name tells the players
// apart.
constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// unique_ptr does not call its deleter for a null pointer, so a Message may hold the null reply of
// a failed call.
struct MessageFree {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageFree>;

// A private libdbus connection has to be closed before its last reference is dropped; unref alone
// is not enough.
struct Bus {
  DBusConnection* c = nullptr;
  ~Bus() {
    if (c != nullptr) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
  }
};

// Takes over `request` and frees it on return, so callers must not use it afterwards. A timeout, a
// lost connection or an error reply gives a null Message, and the error text is dropped.
Message Call(DBusConnection* c, DBusMessage* request) {
  Message owned(request);
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, request, kCallMs, &err);
  dbus_error_free(&err);
  return Message(reply);
}

Message GetProperty(DBusConnection* c, const std::string& name, const char* property) {
  DBusMessage* m =
      dbus_message_new_method_call(name.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get");
  // libdbus wants the address of a pointer to the text, hence a variable for the constant.
  const char* iface = kPlayer;
  dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  return Call(c, m);
}

// Enters the variant of a Properties.Get reply.
bool OpenVariant(DBusMessage* reply, DBusMessageIter* inner) {
  DBusMessageIter it;
  if (reply == nullptr || !dbus_message_iter_init(reply, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
    return false;
  // The iterator points into the reply, so the caller must keep the reply alive while it reads the
  // value.
  dbus_message_iter_recurse(&it, inner);
  return true;
}

// Object paths are accepted too, because track ids come as such. Other types give an empty string.
// The text belongs to the message, and the returned string is a copy that outlives it.
std::string StringAt(DBusMessageIter* it) {
  const int type = dbus_message_iter_get_arg_type(it);
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return "";
  const char* s = nullptr;
  dbus_message_iter_get_basic(it, &s);
  return s != nullptr ? s : "";
}

std::vector<std::string> Players(DBusConnection* c) {
  std::vector<std::string> out;
  Message reply =
      Call(c, dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "ListNames"));
  DBusMessageIter it, names;
  if (!reply || !dbus_message_iter_init(reply.get(), &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
    return out;
  dbus_message_iter_recurse(&it, &names);
  for (; dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
       dbus_message_iter_next(&names)) {
    const std::string name = StringAt(&names);
    if (name.rfind(kPrefix, 0) == 0) out.push_back(name);
  }
  return out;
}

// The player that plays, else the first.
std::string ChoosePlayer(DBusConnection* c) {
  // Asks one player after another and stops at the first that plays, so each hung one ahead of it
  // adds up to 500 ms: three of them, 1.5 s.
  const std::vector<std::string> players = Players(c);
  for (const std::string& p : players) {
    Message reply = GetProperty(c, p, "PlaybackStatus");
    DBusMessageIter v;
    if (OpenVariant(reply.get(), &v) && StringAt(&v) == "Playing") return p;
  }
  return players.empty() ? "" : players.front();
}

// The texts are for the display; the track id and length serve SeekTenths. An empty id or a length
// of 0 means the player did not give it.
struct Metadata {
  TrackTexts texts;
  std::string trackId;
  int64_t lengthUs = 0;
};

Metadata ReadMetadata(DBusConnection* c, const std::string& player) {
  Metadata out;
  Message reply = GetProperty(c, player, "Metadata");
  DBusMessageIter v, dict;
  if (!OpenVariant(reply.get(), &v) || dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_ARRAY)
    return out;
  dbus_message_iter_recurse(&v, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, value;
    dbus_message_iter_recurse(&dict, &entry);
    const std::string key = StringAt(&entry);
    // Each entry is a key followed by a variant; an entry without one is skipped and the rest are
    // still read.
    if (!dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
      continue;
    dbus_message_iter_recurse(&entry, &value);
    const int type = dbus_message_iter_get_arg_type(&value);
    if (key == "xesam:title") out.texts.title = StringAt(&value);
    if (key == "xesam:album") out.texts.album = StringAt(&value);
    if (key == "mpris:trackid") out.trackId = StringAt(&value);
    if (key == "xesam:artist" && type == DBUS_TYPE_ARRAY) {
      DBusMessageIter names;
      dbus_message_iter_recurse(&value, &names);
      // Several artists are joined in the player's order, so A and B become "A, B"; an empty list
      // leaves the text empty.
      for (; dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
           dbus_message_iter_next(&names))
        out.texts.artist += (out.texts.artist.empty() ? "" : ", ") + StringAt(&names);
    }
    // Both types are eight bytes wide, so one variable can take either. An unsigned value too
    // large for it turns negative, which SeekTenths refuses.
    if (key == "mpris:length" && (type == DBUS_TYPE_INT64 || type == DBUS_TYPE_UINT64)) {
      dbus_int64_t us = 0;
      dbus_message_iter_get_basic(&value, &us);
      out.lengthUs = us;
    }
  }
  return out;
}

// Waits for the reply although it is not used, so queued commands reach the player one after
// another.
void CallPlayer(DBusConnection* c, const std::string& player, const char* method) {
  Call(c, dbus_message_new_method_call(player.c_str(), kPath, kPlayer, method));
}

void StepVolume(DBusConnection* c, const std::string& player, double delta) {
  Message reply = GetProperty(c, player, "Volume");
  DBusMessageIter v;
  if (!OpenVariant(reply.get(), &v) || dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_DOUBLE)
    return;
  double volume = 0.0;
  dbus_message_iter_get_basic(&v, &volume);
  // Keeps the result in 0..1: 0.98 + 0.05 gives 1.0, and 0.03 - 0.05 gives 0.0.
  volume = std::min(1.0, std::max(0.0, volume + delta));
  DBusMessage* m =
      dbus_message_new_method_call(player.c_str(), kPath, "org.freedesktop.DBus.Properties", "Set");
  DBusMessageIter it, variant;
  dbus_message_iter_init_append(m, &it);
  const char* iface = kPlayer;
  const char* property = "Volume";
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &property);
  // The signature "d" must match the double appended inside, and the container must be closed
  // before the message is sent.
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "d", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &volume);
  dbus_message_iter_close_container(&it, &variant);
  Call(c, m);
}

void SeekTenths(DBusConnection* c, const std::string& player, int tenths) {
  const Metadata meta = ReadMetadata(c, player);
  if (meta.trackId.empty() || meta.lengthUs <= 0) return;
  const char* track = meta.trackId.c_str();
  // Dividing first keeps the product within the length. For a track of 240000000 us, digit 3 gives
  // 24000000 * 3 = 72000000, or 72 s; digit 0 is the start.
  dbus_int64_t position = meta.lengthUs / 10 * tenths;
  DBusMessage* m = dbus_message_new_method_call(player.c_str(), kPath, kPlayer, "SetPosition");
  dbus_message_append_args(m, DBUS_TYPE_OBJECT_PATH, &track, DBUS_TYPE_INT64, &position,
                           DBUS_TYPE_INVALID);
  Call(c, m);
}

}  // namespace

// The thread may enter Run before the constructor ends, so the members Run uses must be declared
// ahead of thread_.
MprisClient::MprisClient() : thread_([this] { Run(); }) {}

MprisClient::~MprisClient() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set under the mutex, so it cannot fall between Run's test of stop_ and its wait, where the
    // wake would be missed. The join then lasts until the bus calls of the current pass are done.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Texts and generation are copied under one lock, so they belong together.
TrackTexts MprisClient::Track(uint32_t* generation) {
  std::lock_guard<std::mutex> hold(mutex_);
  *generation = generation_;
  return track_;
}

void MprisClient::Send(PlayerCommand command, int tenths) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    commands_.emplace_back(command, tenths);
  }
  wake_.notify_all();
}

void MprisClient::Run() {
  Bus bus;
  DBusError err;
  dbus_error_init(&err);
  bus.c = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (bus.c == nullptr) {
    std::fprintf(stderr, "sonivar: no session bus (%s): track texts and player keys are off\n",
                 err.message != nullptr ? err.message : "unknown reason");
    dbus_error_free(&err);
    return;
  }
  // libdbus ends the process by default when such a connection is lost; the analysis should
  // outlive the session bus.
  dbus_connection_set_exit_on_disconnect(bus.c, FALSE);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    std::deque<std::pair<PlayerCommand, int>> commands;
    // Takes the whole queue at once, so Send can add more while the bus calls run. With no player
    // present the commands taken are dropped and not saved for a later one.
    commands.swap(commands_);
    lock.unlock();
    const std::string player = ChoosePlayer(bus.c);
    if (!player.empty()) {
      for (const auto& [command, tenths] : commands) {
        switch (command) {
          case PlayerCommand::kNext:
            CallPlayer(bus.c, player, "Next");
            break;
          case PlayerCommand::kPrevious:
            CallPlayer(bus.c, player, "Previous");
            break;
          case PlayerCommand::kVolumeUp:
            StepVolume(bus.c, player, 0.05);
            break;
          case PlayerCommand::kVolumeDown:
            StepVolume(bus.c, player, -0.05);
            break;
          case PlayerCommand::kSeekTenths:
            SeekTenths(bus.c, player, tenths);
            break;
        }
      }
    }
    // Read after the commands, so a track change may already show here. Without a player the texts
    // become empty, which clears the old track.
    const TrackTexts texts = player.empty() ? TrackTexts{} : ReadMetadata(bus.c, player).texts;
    lock.lock();
    if (!(texts == track_)) {
      track_ = texts;
      ++generation_;
    }
    // A command queued during the bus calls has already sent its wake, so waiting now would delay
    // it by up to a second.
    if (!stop_ && commands_.empty()) wake_.wait_for(lock, std::chrono::seconds(1));
  }
}

}  // namespace velmo::sonivar
