// The run-time settings as a set: start-up values, the reader (with its defaults, its order
// and the "Priority", "PrimaryOnly" and "Detail" rules), the writer, the start-up step, the
// suggested image quality and the program version.
#include "displays/registry_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "displays/context.h"
#include "platform/text.h"

#ifndef VELMO_BUILD_DATE
// Used only when the build does not define the macro. The text must have one of the two forms that
// ProgramVersionFromDate reads.
#define VELMO_BUILD_DATE "2026-01-01"
#endif

namespace velmo {

namespace {

// One DWORD setting: its value name and its field.
struct DwordField {
  const char* name;
  // A pointer to member lets a constant table name the fields of whichever settings object is
  // passed. It fits int32_t fields only, so the unsigned "TimeColor" and the atomic "Detail" are
  // read outside the table.
  int32_t RuntimeSettings::*field;
};

// Copies a stored value's bytes over the low bytes of a 32-bit field, as a raw 4-byte
// read does; a value longer than 4 bytes does not fit and leaves the field unchanged.
bool ReadRawDword(const StoreKey& key, const char* name, uint32_t* field) {
  const StoreValue* value = FindValue(key, name);
  if (value == nullptr || value->data.size() > 4) return false;
  uint8_t bytes[4];
  // Starting from the field's present bytes keeps those that a short value does not cover. On a
  // little-endian processor, a field of 1000 (0x3E8) and a single stored byte 05 give 0x305, which
  // is 773.
  std::memcpy(bytes, field, 4);
  std::memcpy(bytes, value->data.data(), value->data.size());
  std::memcpy(field, bytes, 4);
  return true;
}

// Works on a copy, so a missing or oversized value leaves *field as it was. That is how the
// defaults set by the caller survive.
bool ReadField(const StoreKey& key, const char* name, int32_t* field) {
  uint32_t raw = static_cast<uint32_t>(*field);
  if (!ReadRawDword(key, name, &raw)) return false;
  *field = static_cast<int32_t>(raw);
  return true;
}

void PutDword(StoreKey& key, const char* name, uint32_t v) {
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  SetValue(key, name, kRegDword, bytes, 4);
}

// Reads step 2 of the reader: every stored DWORD in order into its field.
void ReadStoredDwords(Context& ctx, const StoreKey& key) {
  RuntimeSettings& s = ctx.settings;
  // The replacement applies only to a 128 that was really stored; the && skips it when the read
  // failed.
  if (ReadField(key, "Priority", &s.priority) && s.priority == 128) s.priority = 32;
  static constexpr DwordField kMiddle[] = {
      {"Preview", &RuntimeSettings::preview},
      {"SlowCPU", &RuntimeSettings::slowCpu},
      {"ShowInfo", &RuntimeSettings::showInfo},
      {"ShowName", &RuntimeSettings::showName},
      {"Brightness", &RuntimeSettings::brightness},
      {"AutoRun", &RuntimeSettings::autoRun},
      {"AutoGain", &RuntimeSettings::autoGain},
      {"BlankTimeout", &RuntimeSettings::blankTimeout},
      {"CaptureScale", &RuntimeSettings::captureScale},
      {"CaptureTile", &RuntimeSettings::captureTile},
      {"HomingRate", &RuntimeSettings::homingRate},
      {"DurationMod", &RuntimeSettings::durationMod},
      {"DisableMouse", &RuntimeSettings::disableMouse},
      {"Threads", &RuntimeSettings::threads},
  };
  for (const DwordField& f : kMiddle) ReadField(key, f.name, &(s.*f.field));
  ReadField(key, "PrimaryOnly", &s.primaryOnly);
  // Comes after the read so that it overrides the stored value. A later SaveRegistrySettings then
  // writes this 0 as well.
  if (MonitorCount(ctx) < 2 || IsPreviewCommandLine(ctx)) s.primaryOnly = 0;
  ReadField(key, "ShowTime", &s.showTime);
  ReadRawDword(key, "TimeColor", &s.timeColor);
  // ReadField needs a plain integer, so the atomic goes through a local. ReadRegistrySettings has
  // set it to 0 beforehand, so a missing value and a stored 0 both lead to SuggestDetail.
  int32_t detail = s.detail.load();
  ReadField(key, "Detail", &detail);
  if (detail == 0) detail = SuggestDetail(ctx);
  s.detail.store(detail);
}

// The leading decimal number of a text (blanks, sign, digits), as a decimal conversion.
int32_t DecimalPrefix(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned arithmetic makes digits beyond 32 bits wrap instead of overflowing a signed number:
  // "4294967297" gives 1. Reading stops at the first character that is not a digit, so "12 s"
  // gives 12, and a text without digits gives 0.
  uint32_t n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = n * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

// Expects upper-case text. The first letter settles five of the months; A, M and J need more
// letters, and there the last alternative takes whatever is left, so "APR" gives 4 and "JUL" gives
// 7. An unknown first letter gives 0.
int MonthOfName(const char* upper) {
  switch (upper[0]) {
    case 'D':
      return 12;
    case 'N':
      return 11;
    case 'O':
      return 10;
    case 'S':
      return 9;
    case 'F':
      return 2;
    case 'A':
      return std::strncmp(upper, "AUG", 3) == 0 ? 8 : 4;
    case 'M':
      return std::strncmp(upper, "MAY", 3) == 0 ? 5 : 3;
    case 'J':
      if (std::strncmp(upper, "JAN", 3) == 0) return 1;
      return std::strncmp(upper, "JUN", 3) == 0 ? 6 : 7;
  }
  return 0;
}

// Accepts "/p", "/P123", "/p:0x1F" and "/l", and refuses "/path" because every character after the
// switch letter must belong to a number.
bool IsPreviewSwitch(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '/') return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
  if (c == 'L') return arg.size() == 2;
  if (c != 'P') return false;
  std::string rest = arg.substr(2);
  if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
  // Nothing is left either for "/p", which is accepted, or for "/p:", which is refused; the length
  // tells them apart.
  if (rest.empty()) return arg.size() == 2;
  // A bare "0x" has no digits after the prefix, so it is treated as decimal and fails at the x.
  bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  for (size_t i = hex ? 2 : 0; i < rest.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(rest[i]);
    if (!(hex ? std::isxdigit(u) : std::isdigit(u))) return false;
  }
  return true;
}

}  // namespace

// The sound block holds copies, so this must run again after either setting changes. Both
// GetRegistrySettings and ReadRegistrySettings call it once their values are set.
void MirrorSettingsToSoundBlock(Context& ctx) {
  ctx.Sound().slowCpu = static_cast<uint32_t>(ctx.settings.slowCpu);
  ctx.Sound().autoGain = static_cast<uint32_t>(ctx.settings.autoGain);
}

void SetStartupValues(Context& ctx) {
  RuntimeSettings& s = ctx.settings;
  s.priority = 64;
  s.preview = 1;
  s.slowCpu = 0;
  s.showInfo = 1;
  s.showName = 0;
  s.brightness = 100;
  s.autoRun = 0;
  s.autoGain = 0;
  s.blankTimeout = 241;
  s.captureScale = 100;
  s.captureTile = 0;
  s.homingRate = 10;
  s.durationMod = 0;
  s.disableMouse = 0;
  s.primaryOnly = 0;
  s.showTime = 0;
  s.timeColor = 0xFFFFFF;
  s.detail.store(0);
  s.speed.store(0);
  s.gracePeriod = 7;
  s.threads = 1;
  // Display-wide state of the loaded display (the sequence's ordered-play flag belongs to
  // the sequencer's state and is reset with it).
  ctx.planeInUse[0] = ctx.planeInUse[1] = ctx.planeInUse[2] = 0;
  ctx.clearFirst = 0;
  // The name has to be in place before ProgramKeyPath builds the path from it.
  CopyText(ctx.registry.keyName, kProgramKeyName);
  ProgramVersion version = BuildVersion();
  ctx.registry.version[0] = version.major;
  ctx.registry.version[1] = version.minor;
  std::string keyPath = ProgramKeyPath(ctx);
  // Must be recorded before the key is created just below; otherwise it would always find the key,
  // and GetRegistrySettings would never take its early return.
  ctx.registry.programKeyExisted = ProgramKeyExists(ctx, keyPath.c_str());
  CreateProgramKey(ctx, keyPath.c_str());
}

void ReadRegistrySettings(Context& ctx) {
  RuntimeSettings& s = ctx.settings;
  // One loaded document serves all values read through key, so they belong to the same state of
  // the store.
  StoreDocument doc;
  ctx.registry.store.Load(RegistryRoot::CurrentUser, &doc);
  const StoreKey* key = doc.FindKey(NormalizeKeyPath(ProgramKeyPath(ctx)));
  // Without the key these fields stay untouched, while the grace period and "Speed" below are set
  // in either case.
  if (key != nullptr) {
    // Reader defaults; a dash in the table means the field keeps what it held.
    s.priority = 64;
    s.slowCpu = 0;
    s.showInfo = 1;
    s.showName = 0;
    s.brightness = 100;
    s.autoRun = 0;
    // Differs from the start-up value 0: a key without "AutoGain" switches the gain adjustment on.
    s.autoGain = 1;
    s.homingRate = 10;
    s.primaryOnly = 0;
    s.threads = 1;
    s.detail.store(0);
    s.speed.store(0);
    ctx.Sound().settingsReadFlag = 1;
    ctx.Sound().syncEnabled = 1;
    // Must follow the defaults, which it overwrites with what is stored, and precede the
    // mirroring, which copies the final values.
    ReadStoredDwords(ctx, *key);
    MirrorSettingsToSoundBlock(ctx);
  }
  // The grace period belongs to the host system: the local-machine root stands for it.
  s.gracePeriod = 6;
  // Room for 31 characters and the terminator. A missing or longer text fails the read, and the 6
  // set above stays.
  char text[32];
  if (ReadValueFromKey(ctx, RegistryRoot::LocalMachine, kWinlogonKey, kGracePeriodName, kRegSz,
                       text, sizeof text))
    s.gracePeriod = DecimalPrefix(text);
  uint32_t speed = 0;
  ReadDwordSetting(ctx, "Speed", &speed);
  s.speed.store(static_cast<int32_t>(speed));
}

void SaveRegistrySettings(Context& ctx) {
  const RuntimeSettings& s = ctx.settings;
  std::string keyPath = NormalizeKeyPath(ProgramKeyPath(ctx));
  // All values in one replacement of the file, in the written order.
  ctx.registry.store.Modify(RegistryRoot::CurrentUser, [&](StoreDocument& doc, bool* changed) {
    // AddKey lets a save work even when the key is missing, unlike WriteSetting.
    StoreKey& key = doc.AddKey(keyPath);
    // Negative settings are stored as their 32-bit pattern: a "DurationMod" of -100 is written as
    // 0xFFFFFF9C, and ReadField casts it back to -100.
    const std::pair<const char*, uint32_t> values[] = {
        {"SlowCPU", s.slowCpu},
        {"Priority", s.priority},
        {"ShowInfo", s.showInfo},
        {"ShowName", s.showName},
        {"Brightness", s.brightness},
        {"Preview", s.preview},
        {"AutoRun", s.autoRun},
        {"AutoGain", s.autoGain},
        {"BlankTimeout", s.blankTimeout},
        {"CaptureScale", s.captureScale},
        {"CaptureTile", s.captureTile},
        {"HomingRate", s.homingRate},
        {"DurationMod", s.durationMod},
        {"DisableMouse", s.disableMouse},
        {"PrimaryOnly", s.primaryOnly},
        {"ShowTime", s.showTime},
        {"TimeColor", s.timeColor},
        {"Detail", static_cast<uint32_t>(s.detail.load())},
        {"Threads", static_cast<uint32_t>(s.threads)},
    };
    for (const auto& [name, value] : values) PutDword(key, name, value);
    *changed = true;
    return kRegOk;
  });
  // The longest 32-bit number, "-2147483648", needs 12 bytes with its terminator.
  char grace[16];
  std::snprintf(grace, sizeof grace, "%d", s.gracePeriod);
  WriteStringToKey(ctx, RegistryRoot::LocalMachine, kWinlogonKey, kGracePeriodName, grace);
  // WriteDwordSetting never creates the key, so this relies on the AddKey above having run first.
  WriteDwordSetting(ctx, "Speed", static_cast<uint32_t>(s.speed.load()));
}

void GetRegistrySettings(Context& ctx) {
  RuntimeSettings& s = ctx.settings;
  s.showInfo = 1;
  s.showName = 0;
  // The reader has no default for this field, so it keeps its value when "ShowTime" is not stored.
  s.showTime = 0;
  s.autoRun = 0;
  s.homingRate = 1000;
  s.slowCpu = 1;
  s.autoGain = 1;
  ctx.Sound().settingsReadFlag = 1;
  ctx.Sound().syncEnabled = 1;
  MirrorSettingsToSoundBlock(ctx);
  // The flag comes from SetStartupValues, which must therefore run earlier. It stays 0 for a key
  // created in this run, and then the values set above stand.
  if (!ctx.registry.programKeyExisted) return;
  LoadStartupDisplay(ctx);
  ReadRegistrySettings(ctx);
  EnsureDrawableDisplay(ctx);
}

int32_t MonitorCount(Context& ctx) {
  // An unset hook counts as one monitor, which makes the reader force "PrimaryOnly" to 0.
  return ctx.services.monitorCount ? ctx.services.monitorCount(ctx) : 1;
}

int32_t IsPreviewCommandLine(const Context& ctx) {
  for (size_t i = 1; i < ctx.commandLine.size(); ++i)
    if (IsPreviewSwitch(ctx.commandLine[i])) return 1;
  return 0;
}

int32_t SuggestDetail(Context& ctx) {
  int32_t family = 0;
  int32_t mhz = ctx.services.cpuMhz ? ctx.services.cpuMhz(ctx, &family) : MeasureCpuMhz(&family);
  uint8_t mode[kModeRecordSize];
  // The result can be ignored because a failed read leaves the record zero. A record shorter than
  // 108 bytes may not reach the end of the depth field; if bits comes out as 0, the current depth
  // or 32 is used.
  ReadSetting(ctx, kPrimaryDeviceName, kRegBinary, mode, sizeof mode);
  uint32_t bits = 0;
  std::memcpy(&bits, mode + kModeRecordBitsOffset, 4);
  if (bits == 0)
    bits = static_cast<uint32_t>(ctx.services.screenBits ? ctx.services.screenBits(ctx) : 32);
  // At 2700 MHz, a depth above 8 bits gives 2700 / 9 + 40 = 340, while 8 bits gives 2700 / 5 + 40
  // = 580, which is cut to 500. An unmeasured clock of 0 gives 40.
  int32_t d = bits > 8 ? mhz / 9 + 40 : mhz / 5 + 40;
  if (d < 40) d = 40;
  if (d > 500) d = 500;
  return d;
}

ProgramVersion ProgramVersionFromDate(const char* date) {
  ProgramVersion v;
  if (date == nullptr) return v;
  int year = 0, month = 0, day = 0;
  // A text that starts with a month name matches no number here and goes on to the second form.
  if (std::sscanf(date, "%4d-%2d-%2d", &year, &month, &day) == 3) {
    v.major = static_cast<uint16_t>(year);
    v.minor = static_cast<uint16_t>(100 * month + day);
    return v;
  }
  char upper[16] = {};
  for (size_t i = 0; i + 1 < sizeof upper && date[i] != '\0'; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(date[i])));
  // In "May 22 2005" the day starts at offset 4 and the year at offset 7, so 11 characters are
  // needed. atoi skips blanks, so a day padded with a space is read too.
  if (std::strlen(date) >= 11) {
    day = std::atoi(date + 4);
    year = std::atoi(date + 7);
  }
  v.major = static_cast<uint16_t>(year);
  v.minor = static_cast<uint16_t>(100 * MonthOfName(upper) + day);
  return v;
}

ProgramVersion BuildVersion() {
  return ProgramVersionFromDate(VELMO_BUILD_DATE);
}

std::string VersionText(ProgramVersion version) {
  char text[16];
  // Zero padding turns the minor number 522 into "0522". Even two values of 65535 need only 13
  // bytes.
  std::snprintf(text, sizeof text, "v%04d.%04d", version.major, version.minor);
  return text;
}

}  // namespace velmo
