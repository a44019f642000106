// The program's settings: the single-value helpers, the reader's defaults and rules, the
// writer's order, the suggested detail, the version, and the first run.
#include "displays/registry_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "displays/context.h"
#include "displays/data_folders.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A context with a fixed processor clock and monitor count (nothing measured for real).
struct Fixture {
  // The callbacks capture nothing and find the fixture again through services.host, so the fixture
  // must stay at the address it was built at. They read its fields at call time, which lets a test
  // change monitorCount or screenBits between two reads.
  explicit Fixture(int32_t mhz = 1000, int32_t monitors = 1) : mhz(mhz), monitorCount(monitors) {
    ctx.services.host = this;
    ctx.services.cpuMhz = [](const Engine& e, int32_t* family) {
      if (family) *family = 6;
      return Of(e).mhz;
    };
    ctx.services.monitorCount = [](const Engine& e) { return Of(e).monitorCount; };
    ctx.services.screenBits = [](const Engine& e) {
      return Of(e).screenBits != 0 ? Of(e).screenBits : 32;
    };
  }
  // The cast is unchecked: it holds only for an engine whose host was set by the constructor
  // above, not for a plain Context.
  static const Fixture& Of(const Engine& e) { return *static_cast<Fixture*>(e.services.host); }
  // The program key must exist first, because the write does not create it; SetStartupValues does.
  // A failed ASSERT here leaves only Put, and the calling test runs on.
  void Put(const char* name, uint32_t value) { ASSERT_EQ(WriteDwordSetting(ctx, name, value), 1); }
  // Declared before ctx, so it is built first and destroyed last: the context never outlives its
  // isolated environment.
  test::IsolatedEnv env;
  int32_t mhz = 1000;
  int32_t monitorCount = 1;
  int32_t screenBits = 0;  // 0: not known
  Context ctx;
};

TEST(RegistryHelpers, ReadSettingZeroFillsAndReportsMissing) {
  Fixture f;
  char buffer[8];
  // The filler shows that the zeros found afterwards were written by the call. All 8 bytes are
  // compared, so a lone terminator at the front would not pass.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadSetting(f.ctx, "Active", kRegSz, buffer, sizeof buffer), 0) << "no key";
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
  EXPECT_EQ(WriteTextSetting(f.ctx, "Active", "abc"), 0) << "WriteSetting never creates the key";
  // The refused write must not have left a key behind as a side effect.
  EXPECT_EQ(ProgramKeyExists(f.ctx, ProgramKeyPath(f.ctx).c_str()), 0);
  EXPECT_EQ(CreateProgramKey(f.ctx, ProgramKeyPath(f.ctx).c_str()), 1);
  // The literal path pins down what ProgramKeyPath returned for the key just created.
  EXPECT_EQ(ProgramKeyExists(f.ctx, "Control Panel\\Screen Saver.Velmo"), 1);

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadSetting(f.ctx, "Active", kRegSz, buffer, sizeof buffer), 0) << "no value";
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
  EXPECT_EQ(WriteTextSetting(f.ctx, "Active", "abc"), 1);
  // Written as "Active" and read as "active": value names ignore case.
  EXPECT_EQ(ReadSetting(f.ctx, "active", kRegSz, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abc");
  // Types are not checked: a string read as 4 raw bytes.
  uint32_t raw = 0;
  EXPECT_EQ(ReadSetting(f.ctx, "Active", kRegDword, &raw, 4), 1);
  // The letters a, b, c are 0x61, 0x62, 0x63 and the terminator is 0; read as a little-endian
  // number, they give 0x00636261.
  EXPECT_EQ(raw, 0x00636261u);
  // Too long for the buffer (or for a string with its terminator): 0, zeroed.
  EXPECT_EQ(WriteTextSetting(f.ctx, "Active", "abcdefgh"), 1);
  // Eight letters and the terminator make nine bytes, one more than the buffer holds. The read
  // fails as a whole instead of handing back a shortened text.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ReadSetting(f.ctx, "Active", kRegSz, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
  // Size 0 deletes; the key being there is what counts.
  EXPECT_EQ(WriteSetting(f.ctx, "Active", kRegSz, "", 0), 1);
  EXPECT_EQ(ReadTextSetting(f.ctx, "Active", buffer, sizeof buffer), 0);
  EXPECT_EQ(WriteSetting(f.ctx, "Active", kRegSz, "", 0), 1);
}

TEST(RegistryHelpers, DeleteKeyTreeDepthFirst) {
  Fixture f;
  const char* keys[] = {"Control Panel\\Screen Saver.Velmo\\Saved\\A\\Deep",
                        "Control Panel\\Screen Saver.Velmo\\Saved\\B"};
  // Unlike WriteSetting, this helper makes the key and its missing parents, so the nested paths
  // need no preparation.
  for (const char* k : keys)
    ASSERT_EQ(WriteDwordToKey(f.ctx, RegistryRoot::CurrentUser, k, "v", 1), 1);
  // An empty or null path would mean the whole root, so it is refused with a code of its own,
  // different from the 2 for a key that is not there. The successful delete further down shows
  // that the refusals left the tree alone.
  EXPECT_EQ(DeleteKeyTree(f.ctx, RegistryRoot::CurrentUser, ""), 1010);
  EXPECT_EQ(DeleteKeyTree(f.ctx, RegistryRoot::CurrentUser, nullptr), 1010);
  EXPECT_EQ(DeleteKeyTree(f.ctx, RegistryRoot::CurrentUser, "Control Panel\\Nothing"), 2);
  EXPECT_EQ(
      DeleteKeyTree(f.ctx, RegistryRoot::CurrentUser, "Control Panel\\Screen Saver.Velmo\\Saved"),
      0);
  EXPECT_EQ(ProgramKeyExists(f.ctx, "Control Panel\\Screen Saver.Velmo\\Saved"), 0);
  EXPECT_EQ(ProgramKeyExists(f.ctx, "Control Panel\\Screen Saver.Velmo"), 1);
}

TEST(RegistryHelpers, GenericHelpersOnAnyRoot) {
  Fixture f;
  uint32_t v = 7;
  EXPECT_EQ(ReadDwordFromKey(f.ctx, RegistryRoot::LocalMachine, "Software\\X", "n", &v), 0);
  // A failed read overwrites the 7 with 0, so a caller cannot keep a default in the variable
  // across the call.
  EXPECT_EQ(v, 0u);
  // 300 needs more than one byte: if only the lowest were kept, 44 would come back. The read then
  // uses another case for both the path and the name.
  EXPECT_EQ(WriteDwordToKey(f.ctx, RegistryRoot::LocalMachine, "Software\\X", "n", 300), 1);
  EXPECT_EQ(ReadDwordFromKey(f.ctx, RegistryRoot::LocalMachine, "software\\x", "N", &v), 1);
  EXPECT_EQ(v, 300u);
  // An empty value name is allowed and stands for the key's unnamed value.
  EXPECT_EQ(WriteStringToKey(f.ctx, RegistryRoot::ClassesRoot, ".VLM", "", "Velmo"), 1);
  char text[16];
  EXPECT_EQ(ReadValueFromKey(f.ctx, RegistryRoot::ClassesRoot, ".VLM", "", kRegSz, text, 16), 1);
  EXPECT_STREQ(text, "Velmo");
  const uint8_t blob[3] = {1, 2, 3};
  EXPECT_EQ(WriteValueToKey(f.ctx, RegistryRoot::CurrentUser, "Software\\Velmo", "b", kRegBinary,
                            blob, 3),
            1);
  EXPECT_EQ(WriteTyped4ToKey(f.ctx, RegistryRoot::CurrentUser, "Software\\Velmo", "StructVer",
                             kRegDword, 14),
            1);
  EXPECT_EQ(ReadDwordFromKey(f.ctx, RegistryRoot::CurrentUser, "Software\\Velmo", "StructVer", &v),
            1);
  EXPECT_EQ(v, 14u);
}

TEST(RuntimeSettings, StartupValuesAndAMissingKey) {
  Fixture f;
  f.ctx.settings.speed = 12;
  f.ctx.settings.detail = 99;
  SetStartupValues(f.ctx);
  // The flag tells whether the key was there before the call, not after it: the first call reports
  // 0 although it creates the key, and the second reports 1.
  EXPECT_EQ(f.ctx.registry.programKeyExisted, 0);
  EXPECT_EQ(ProgramKeyExists(f.ctx, ProgramKeyPath(f.ctx).c_str()), 1) << "created";
  EXPECT_EQ(f.ctx.settings.priority, 64);
  EXPECT_EQ(f.ctx.settings.blankTimeout, 241);
  EXPECT_EQ(f.ctx.settings.timeColor, 0xFFFFFFu);
  EXPECT_EQ(f.ctx.settings.gracePeriod, 7);
  EXPECT_EQ(f.ctx.settings.detail, 0);
  SetStartupValues(f.ctx);
  EXPECT_EQ(f.ctx.registry.programKeyExisted, 1);
}

TEST(RuntimeSettings, ReaderDefaultsAndRules) {
  Fixture f;
  SetStartupValues(f.ctx);
  f.ctx.settings.blankTimeout = 17;  // no reader default: kept when missing
  f.ctx.settings.autoGain = 0;
  f.ctx.settings.speed = 9;
  // The key exists by now but holds no values, so each result below is either a reader default or
  // a field left as it was.
  ReadRegistrySettings(f.ctx);
  EXPECT_EQ(f.ctx.settings.blankTimeout, 17);
  EXPECT_EQ(f.ctx.settings.autoGain, 1);
  EXPECT_EQ(f.ctx.settings.homingRate, 10);
  EXPECT_EQ(f.ctx.settings.speed, 0) << "a missing Speed reads 0";
  EXPECT_EQ(f.ctx.settings.detail, 151) << "1000 MHz, true colour";
  // The reader's default differs from the 7 that SetStartupValues gives, so this shows which of
  // the two steps ran last.
  EXPECT_EQ(f.ctx.settings.gracePeriod, 6);
  EXPECT_EQ(f.ctx.Sound().syncEnabled, 1u);
  EXPECT_EQ(f.ctx.Sound().settingsReadFlag, 1u);
  EXPECT_EQ(f.ctx.Sound().autoGain, 1u);

  struct Case {
    uint32_t stored;
    int32_t want;
  };
  // A stored 128 is not taken over but becomes 32, while 64 and 32 pass unchanged.
  for (Case c : {Case{128, 32}, Case{64, 64}, Case{32, 32}}) {
    f.Put("Priority", c.stored);
    ReadRegistrySettings(f.ctx);
    EXPECT_EQ(f.ctx.settings.priority, c.want) << c.stored;
  }
  f.Put("Detail", 300);
  f.Put("Speed", 5);
  // Stored as the unsigned 4294967276, which must come back as -20.
  f.Put("DurationMod", static_cast<uint32_t>(-20));
  ReadRegistrySettings(f.ctx);
  EXPECT_EQ(f.ctx.settings.detail, 300);
  EXPECT_EQ(f.ctx.settings.speed, 5);
  EXPECT_EQ(f.ctx.settings.durationMod, -20);
  // A stored 0 counts as no choice: the suggested 151 returns, not the 300 read before.
  f.Put("Detail", 0);
  ReadRegistrySettings(f.ctx);
  EXPECT_EQ(f.ctx.settings.detail, 151);
  // The grace period lives under another root and key, and as text, so Put cannot set it.
  ASSERT_EQ(
      WriteStringToKey(f.ctx, RegistryRoot::LocalMachine, kWinlogonKey, kGracePeriodName, "45"), 1);
  ReadRegistrySettings(f.ctx);
  EXPECT_EQ(f.ctx.settings.gracePeriod, 45);
}

TEST(RuntimeSettings, PrimaryOnlyNeedsTwoMonitorsAndNoPreview) {
  Fixture f;
  SetStartupValues(f.ctx);
  // Stored once for the whole table, so the results differ only through the monitor count and the
  // arguments.
  f.Put("PrimaryOnly", 1);
  struct Case {
    int32_t monitors;
    std::vector<std::string> args;
    int32_t want;
  };
  // The preview switch counts in either case and with its number attached, as in "/P4567". The
  // last row has "/P" inside a file path, which must not be taken for the switch.
  const Case cases[] = {
      {1, {"velmo", "/s"}, 0},
      {2, {"velmo", "/s"}, 1},
      {2, {"velmo", "/p", "123"}, 0},
      {2, {"velmo", "/P4567"}, 0},
      {2, {"velmo", "/l"}, 0},
      {2, {"/usr/local/bin/velmo", "/S", "/home/Pictures/a.vlm"}, 1},
  };
  for (const Case& c : cases) {
    f.monitorCount = c.monitors;
    f.ctx.commandLine = c.args;
    ReadRegistrySettings(f.ctx);
    EXPECT_EQ(f.ctx.settings.primaryOnly, c.want) << c.monitors << " " << c.args.back();
  }
}

TEST(RuntimeSettings, SaveWritesTheSetInOrder) {
  Fixture f;
  SetStartupValues(f.ctx);
  f.ctx.settings.detail = 320;
  f.ctx.settings.speed = 3;
  f.ctx.settings.gracePeriod = 30;
  f.ctx.settings.threads = 4;
  SaveRegistrySettings(f.ctx);
  // The document is loaded straight from the store because the single-value helpers cannot show
  // the order of the values.
  StoreDocument doc;
  ASSERT_TRUE(f.ctx.registry.store.Load(RegistryRoot::CurrentUser, &doc));
  const StoreKey* key = doc.FindKey(ProgramKeyPath(f.ctx));
  ASSERT_NE(key, nullptr);
  std::string order;
  for (const StoreValue& v : key->values) order += v.name + " ";
  EXPECT_EQ(order,
            "SlowCPU Priority ShowInfo ShowName Brightness Preview AutoRun AutoGain BlankTimeout "
            "CaptureScale CaptureTile HomingRate DurationMod DisableMouse PrimaryOnly ShowTime "
            "TimeColor Detail Threads Speed ");
  // The grace period is missing from the list above because it is saved outside the program key,
  // as text.
  char grace[32];
  EXPECT_EQ(ReadValueFromKey(f.ctx, RegistryRoot::LocalMachine, kWinlogonKey, kGracePeriodName,
                             kRegSz, grace, sizeof grace),
            1);
  EXPECT_STREQ(grace, "30");
  Context other;  // another process reading the same store
  ReadRegistrySettings(other);
  EXPECT_EQ(other.settings.detail, 320);
  EXPECT_EQ(other.settings.speed, 3);
  EXPECT_EQ(other.settings.threads, 4);
  EXPECT_EQ(other.settings.timeColor, 0xFFFFFFu);
}

TEST(RuntimeSettings, SuggestDetailFormula) {
  struct Case {
    int32_t mhz;
    uint32_t bits;
    int32_t want;
  };
  // The numbers fit 40 + mhz / 9 for 24 and 32 bits and 40 + mhz / 5 for 8 bits: 1000 gives 40 +
  // 111 = 151 and 40 + 200 = 240. At 3000 and 8 bits the sum would be 640, but 500 is expected. An
  // unknown clock of 0 leaves 40.
  const Case cases[] = {{1000, 32, 151}, {1000, 8, 240}, {3000, 24, 373},
                        {3000, 8, 500},  {0, 32, 40},    {0, 8, 40}};
  for (const Case& c : cases) {
    Fixture f(c.mhz);
    CreateProgramKey(f.ctx, ProgramKeyPath(f.ctx).c_str());
    uint8_t mode[kModeRecordSize] = {};
    std::memcpy(mode + kModeRecordBitsOffset, &c.bits, 4);
    ASSERT_EQ(WriteSetting(f.ctx, kPrimaryDeviceName, kRegBinary, mode, sizeof mode), 1);
    // The fixture's screen still answers 32 bits here, so the 8-bit rows with a clock pass only if
    // the stored mode goes first.
    EXPECT_EQ(SuggestDetail(f.ctx), c.want) << c.mhz << " " << c.bits;
    // Without a stored mode, the current screen's depth counts.
    WriteSetting(f.ctx, kPrimaryDeviceName, kRegBinary, mode, 0);
    f.screenBits = static_cast<int32_t>(c.bits);
    EXPECT_EQ(SuggestDetail(f.ctx), c.want);
  }
}

TEST(RuntimeSettings, VersionFromTheBuildDate) {
  struct Case {
    const char* date;
    uint16_t major, minor;
    const char* text;
  };
  // The minor number is month * 100 + day, so May 22 gives 522, and the text pads it to four
  // digits. Days below 10 come with a second space, and the last row has the year first.
  const Case cases[] = {
      {"May 22 2005", 2005, 522, "v2005.0522"}, {"Jan  3 2010", 2010, 103, "v2010.0103"},
      {"Jun 30 2011", 2011, 630, "v2011.0630"}, {"Jul  4 2012", 2012, 704, "v2012.0704"},
      {"Mar  1 2013", 2013, 301, "v2013.0301"}, {"Apr 15 2014", 2014, 415, "v2014.0415"},
      {"Aug  8 2015", 2015, 808, "v2015.0808"}, {"Dec 24 2016", 2016, 1224, "v2016.1224"},
      {"2026-12-18", 2026, 1218, "v2026.1218"},
  };
  for (const Case& c : cases) {
    ProgramVersion v = ProgramVersionFromDate(c.date);
    EXPECT_EQ(v.major, c.major) << c.date;
    EXPECT_EQ(v.minor, c.minor) << c.date;
    EXPECT_EQ(VersionText(v), c.text);
  }
  // The real build date changes with each build day, so only a lower bound can be checked.
  EXPECT_GE(BuildVersion().major, 2024);
}

TEST(FirstRun, CreatesTheKeyFoldersAndFillsTheContext) {
  Fixture f;
  EXPECT_EQ(EnsureFirstRun(f.ctx), 1);
  const fs::path install = f.env.dataHome() / "velmo";
  EXPECT_STREQ(f.ctx.folders.image, (install / "Images").c_str());
  EXPECT_STREQ(f.ctx.folders.palette, (install / "Palettes").c_str());
  EXPECT_STREQ(f.ctx.folders.warp, (install / "Warps").c_str());
  EXPECT_STREQ(f.ctx.folders.plugins, (install / "PlugIns").c_str());
  EXPECT_STREQ(f.ctx.folders.settings, (install / "Settings").c_str());
  EXPECT_STREQ(f.ctx.folders.blends, (install / "Blends").c_str());
  EXPECT_STREQ(f.ctx.folders.screenShots, (install / "Screen Shots").c_str());
  for (const char* sub :
       {"Images", "Palettes", "Warps", "PlugIns", "Settings", "Blends", "Screen Shots"})
    EXPECT_TRUE(fs::is_directory(install / sub)) << sub;
  uint32_t homing = 0;
  // The first run also stores settings, here with the reader's default of 10 and not the startup
  // value of 1000.
  EXPECT_EQ(ReadDwordSetting(f.ctx, "HomingRate", &homing), 1);
  EXPECT_EQ(homing, 10u);
  // A second run changes nothing and reads the values as they stand.
  ASSERT_EQ(WriteTextSetting(f.ctx, "Image", "/elsewhere/img"), 1);
  // A new context holds nothing from the first one, so what it reports must come from the store.
  Context other;
  EXPECT_EQ(EnsureFirstRun(other), 0);
  EXPECT_STREQ(other.folders.image, "/elsewhere/img");
  SetStartupValues(other);
  EXPECT_EQ(other.registry.programKeyExisted, 1);
}

TEST(FirstRun, MissingFolderValuesGiveEmptyFolders) {
  Fixture f;
  CreateProgramKey(f.ctx, ProgramKeyPath(f.ctx).c_str());
  // Only the base folder is stored. The screen shots folder is derived from it, while the palette
  // folder has no such fallback and stays empty.
  ASSERT_EQ(WriteTextSetting(f.ctx, "VelmoDir", "/opt/v"), 1);
  ReadDataFolders(f.ctx);
  EXPECT_STREQ(f.ctx.folders.palette, "");
  EXPECT_STREQ(f.ctx.folders.screenShots, "/opt/v/Screen Shots");
}

TEST(GetRegistrySettings, NotInstalledKeepsTheStepOneDefaults) {
  Fixture f;
  SetStartupValues(f.ctx);  // no key before: not installed
  GetRegistrySettings(f.ctx);
  // The key exists by now, but programKeyExisted is still 0 from the call before, so the startup
  // value of 1000 stays instead of the reader's 10.
  EXPECT_EQ(f.ctx.settings.homingRate, 1000);
  EXPECT_EQ(f.ctx.settings.slowCpu, 1);
  const uint32_t mirrored = f.ctx.Sound().slowCpu;  // a packed field: read by value
  EXPECT_EQ(mirrored, 1u);
  // This second call finds the key the first one made and sets the flag, which lets the stored 20
  // through.
  SetStartupValues(f.ctx);  // installed now
  f.Put("HomingRate", 20);
  GetRegistrySettings(f.ctx);
  EXPECT_EQ(f.ctx.settings.homingRate, 20);
  EXPECT_EQ(f.ctx.settings.slowCpu, 0);
}

TEST(MeasureCpuMhz, GivesAPlausibleClockOrZero) {
  int32_t family = -1;
  int32_t mhz = MeasureCpuMhz(&family);
#if defined(__x86_64__)
  // The clock is measured on the real machine, so the bounds are wide. The family must have
  // replaced the -1 set above.
  EXPECT_GT(mhz, 100);
  EXPECT_LT(mhz, 20000);
  EXPECT_GT(family, 0);
#else
  // Elsewhere the clock is reported as 0, for which SuggestDetail gives its lowest tested value,
  // 40.
  EXPECT_EQ(mhz, 0);
#endif
}

}  // namespace
}  // namespace velmo
