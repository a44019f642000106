// A media player for the tests: owns org.mpris.MediaPlayer2.fake on the session bus, answers
// PlaybackStatus, Metadata and Volume, and writes every command it gets to the log file named
// by its argument, one line each ("Next", "Previous", "Volume 0.45", "SetPosition ID US").
// "Next" moves to a second track. Ends when its parent test kills it.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Serves a few D-Bus calls from one Player that main owns and passes by reference, so a volume set
// or a track change shows in later answers. Main opens the log and claims the bus name before it
// logs "ready", so whoever reads that line can call the name at once. Its loop then hands each
// incoming message to Handle, which builds the reply, and main sends it and drops both references.
struct Player {
  std::string title = "Test Title";
  double volume = 0.5;
  FILE* log = nullptr;
};

// Flushed line by line because another process reads the log while this one runs, and a kill would
// lose whatever stdio still held.
void Log(Player& p, const std::string& line) {
  std::fprintf(p.log, "%s\n", line.c_str());
  std::fflush(p.log);
}

// `value` points to the value itself, so for strings and object paths it is the address of a char
// pointer, as libdbus expects. D-Bus type codes are signature characters, so DBUS_TYPE_INT64 gives
// the variant signature "x". Containers close in the reverse order of opening.
void AppendEntry(DBusMessageIter* dict, const char* key, int type, const void* value) {
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  const char sig[2] = {static_cast<char>(type), 0};
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

void AppendMetadata(Player& p, DBusMessageIter* it) {
  DBusMessageIter variant, dict;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "a{sv}", &variant);
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "{sv}", &dict);
  const char* title = p.title.c_str();
  const char* album = "Test Album";
  // Derived from the title, so "Next" changes both together.
  const char* track = p.title == "Test Title" ? "/org/fake/track/1" : "/org/fake/track/2";
  // MPRIS lengths are in microseconds: this is 100 seconds.
  const dbus_int64_t length = 100000000;
  AppendEntry(&dict, "xesam:title", DBUS_TYPE_STRING, &title);
  AppendEntry(&dict, "xesam:album", DBUS_TYPE_STRING, &album);
  AppendEntry(&dict, "mpris:trackid", DBUS_TYPE_OBJECT_PATH, &track);
  AppendEntry(&dict, "mpris:length", DBUS_TYPE_INT64, &length);
  {  // xesam:artist is a list
    // AppendEntry takes basic types only, so the array inside the variant is opened by hand.
    DBusMessageIter entry, v, names;
    const char* key = "xesam:artist";
    const char* artist = "Test Artist";
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &names);
    dbus_message_iter_append_basic(&names, DBUS_TYPE_STRING, &artist);
    dbus_message_iter_close_container(&v, &names);
    dbus_message_iter_close_container(&entry, &v);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(&variant, &dict);
  dbus_message_iter_close_container(it, &variant);
}

// The caller owns the returned message, whether result or error. The interface name is read only
// to reach the property name after it.
DBusMessage* Get(Player& p, DBusMessage* m) {
  const char* iface = nullptr;
  const char* prop = nullptr;
  if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                             DBUS_TYPE_INVALID))
    return dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "bad arguments");
  DBusMessage* reply = dbus_message_new_method_return(m);
  DBusMessageIter it, variant;
  dbus_message_iter_init_append(reply, &it);
  if (std::strcmp(prop, "Metadata") == 0) {
    AppendMetadata(p, &it);
  } else if (std::strcmp(prop, "PlaybackStatus") == 0) {
    const char* status = "Playing";
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &status);
    dbus_message_iter_close_container(&it, &variant);
  } else if (std::strcmp(prop, "Volume") == 0) {
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "d", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &p.volume);
    dbus_message_iter_close_container(&it, &variant);
  } else {
    // The reply was allocated before the property was known, so it is released before an error
    // takes its place.
    dbus_message_unref(reply);
    return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, prop);
  }
  return reply;
}

DBusMessage* Set(Player& p, DBusMessage* m) {
  DBusMessageIter it, variant;
  // The two steps skip the interface and property names to reach the variant. Anything but a
  // double leaves the volume alone and logs nothing, yet still gets an empty reply.
  if (dbus_message_iter_init(m, &it) && dbus_message_iter_next(&it) &&
      dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&it, &variant);
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_DOUBLE) {
      dbus_message_iter_get_basic(&variant, &p.volume);
      char line[64];
      std::snprintf(line, sizeof line, "Volume %.2f", p.volume);
      Log(p, line);
    }
  }
  return dbus_message_new_method_return(m);
}

DBusMessage* Handle(Player& p, DBusMessage* m) {
  constexpr const char* kProps = "org.freedesktop.DBus.Properties";
  constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
  if (dbus_message_is_method_call(m, kProps, "Get")) return Get(p, m);
  if (dbus_message_is_method_call(m, kProps, "Set")) return Set(p, m);
  if (dbus_message_is_method_call(m, kPlayer, "Next")) {
    Log(p, "Next");
    p.title = "Second Title";
    return dbus_message_new_method_return(m);
  }
  if (dbus_message_is_method_call(m, kPlayer, "Previous")) {
    Log(p, "Previous");
    return dbus_message_new_method_return(m);
  }
  if (dbus_message_is_method_call(m, kPlayer, "SetPosition")) {
    const char* track = nullptr;
    dbus_int64_t us = 0;
    // Arguments that cannot be read keep their starting values, so a missing track is logged as
    // "?" instead of building a string from null.
    dbus_message_get_args(m, nullptr, DBUS_TYPE_OBJECT_PATH, &track, DBUS_TYPE_INT64, &us,
                          DBUS_TYPE_INVALID);
    Log(p, std::string("SetPosition ") + (track ? track : "?") + " " + std::to_string(us));
    return dbus_message_new_method_return(m);
  }
  // An unknown call gets an error so that its caller need not wait for a timeout; signals and
  // replies get null, and main sends nothing.
  if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL)
    return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "unknown");
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Player p;
  p.log = std::fopen(argv[1], "a");
  if (p.log == nullptr) return 1;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_bus_get(DBUS_BUS_SESSION, &err);
  if (c == nullptr) return 1;
  // Without queueing, a name that is already taken fails here at once instead of leaving the
  // player waiting for it.
  if (dbus_bus_request_name(c, "org.mpris.MediaPlayer2.fake", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    return 1;
  Log(p, "ready");
  // Waits at most 100 ms for traffic and also writes out queued replies; the inner loop empties
  // the queue before the next wait.
  while (dbus_connection_read_write(c, 100)) {
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      if (DBusMessage* reply = Handle(p, m)) {
        dbus_connection_send(c, reply, nullptr);
        dbus_message_unref(reply);
      }
      dbus_message_unref(m);
    }
  }
  return 0;
}
