// The settings store: its text form, exact round trips of typed values, the locked
// read-modify-write under concurrent processes, and damaged files moved aside.
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/time_limit.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The doubled backslashes are C++ escapes: the key has two levels, so creating it also brings the
// ancestor "Control Panel" into being, which later checks rely on.
const char kKey[] = "Control Panel\\Screen Saver.Velmo";

// Looks a value up and returns a copy for comparison. The check inside is EXPECT, not ASSERT,
// because a fatal gtest assertion cannot be used in a function that returns a value; after a
// failure the caller goes on with whatever v holds.
StoreValue Get(SettingsStore& store, const char* name,
               RegistryRoot root = RegistryRoot::CurrentUser, const char* key = kKey) {
  StoreValue v;
  EXPECT_EQ(store.QueryValue(root, key, name, &v), kRegOk) << name;
  return v;
}

// A store reporter that keeps each line in the vector given as its host.
void CollectReport(void* host, const char* line) {
  // The host pointer has lost its type, so it must really point to a std::vector<std::string>.
  // push_back builds a string from the line, so the char pointer is not needed after the call.
  static_cast<std::vector<std::string>*>(host)->push_back(line);
}

// Copies by length and not up to a NUL, so embedded and trailing NUL bytes take part in the
// comparisons.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(SettingsStoreText, FormatsTheRegistryExportForms) {
  StoreDocument doc;
  StoreKey& key = doc.AddKey(kKey);
  // Sizes count bytes including the terminator: "[D] Line" has 8 characters, so 9 is passed. The
  // text form below shows the string without its NUL.
  SetValue(key, "Active", kRegSz, "[D] Line", 9);
  // The bytes are in little-endian order: 2c 01 00 00 is 0x12c, expected below as the eight digits
  // 0000012c.
  const uint8_t detail[4] = {0x2c, 0x01, 0, 0};
  SetValue(key, "Detail", kRegDword, detail, 4);
  const uint8_t pos[3] = {0x2c, 0x00, 0xff};
  SetValue(key, "PreviewPos", kRegBinary, pos, 3);
  // An empty name stands for the key's default value, which the text form writes as @ instead of a
  // quoted name.
  SetValue(key, "", kRegSz, "x", 2);
  std::string text = FormatStoreText(doc, RegistryRoot::CurrentUser);
  // One search string spans the whole section, so it also fixes the order of the values (the order
  // they were set in) and forbids anything between them. Text before the section is left
  // unchecked.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Control Panel\\Screen Saver.Velmo]\n"
                      "\"Active\"=\"[D] Line\"\n"
                      "\"Detail\"=dword:0000012c\n"
                      "\"PreviewPos\"=hex:2c,00,ff\n"
                      "@=\"x\"\n"),
            std::string::npos)
      << text;
}

// Every kind of value comes back byte for byte through the text form.
TEST(SettingsStoreText, RoundTripsEveryValueExactly) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
  };
  // Bytes 1 to 255 followed by a single NUL, 256 in total. The one NUL is the terminator, so this
  // stays a regular string value, unlike the "Inner NUL" case.
  const std::string allBytes = [] {
    std::string s;
    for (int i = 1; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s + std::string(1, '\0');
  }();
  // Explicit lengths keep the NULs that a plain literal would lose: ("text", 5) includes the
  // terminator, while "abc" has none. "Empty string" is one NUL byte and "Zero-size string" is no
  // bytes at all; the two must stay distinct. Likewise the two-byte dword must come back with two
  // bytes, not padded to four.
  const Case cases[] = {
      {"Plain", kRegSz, std::string("text", 5)},
      {"Empty string", kRegSz, std::string("", 1)},
      {"Quotes \"and\" \\slashes\\", kRegSz, std::string("a \"q\" \\ b\n\r\tc", 14)},
      {"Every byte", kRegSz, allBytes},
      {"No terminator", kRegSz, "abc"},
      {"Inner NUL", kRegSz, std::string("a\0b\0", 4)},
      {"Zero-size string", kRegSz, ""},
      {"Dword", kRegDword, std::string("\xfe\xff\xff\xff", 4)},
      {"Short dword", kRegDword, std::string("\x01\x02", 2)},
      {"Binary", kRegBinary, std::string(300, '\x5a')},
      {"Empty binary", kRegBinary, ""},
      {"Multi", kRegMultiSz, std::string("a\0b\0\0", 5)},
      {"Type 0x1234", 0x1234, "zz"},
  };
  StoreDocument doc;
  StoreKey& key = doc.AddKey("A\\B");
  for (const Case& c : cases) SetValue(key, c.name, c.type, c.data.data(), c.data.size());
  std::string text = FormatStoreText(doc, RegistryRoot::LocalMachine);
  StoreDocument back;
  StoreParseError error;
  // The root must match the one used for formatting, since a section of another root is a parse
  // fault. The assertion is fatal because the lookups below need a parsed document.
  ASSERT_TRUE(ParseStoreText(text, RegistryRoot::LocalMachine, &back, &error))
      << error.line << ": " << error.reason << "\n"
      << text;
  // The key was added as "A\\B", so this lookup also shows that key names ignore case.
  const StoreKey* got = back.FindKey("a\\b");
  ASSERT_NE(got, nullptr);
  // Catches extra or merged values, which the lookups by name below would not notice.
  ASSERT_EQ(got->values.size(), std::size(cases));
  for (const Case& c : cases) {
    const StoreValue* v = FindValue(*got, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    EXPECT_EQ(v->data, Bytes(c.data)) << c.name;
  }
  EXPECT_NE(back.FindKey("A"), nullptr) << "ancestors are keys";
}

TEST(SettingsStoreText, ReportsTheLineOfAFault) {
  struct Case {
    std::string text;
    int line;
  };
  // Line numbers count from 1 and include blank lines, so the foreign root after two empty lines
  // is reported at 3. A dword of nine hex digits is too long, a lone hex digit is not a byte, and
  // a continuation with nothing after it is charged to the line that holds the backslash. The last
  // case nests a key 200 levels deep, which the parser must refuse.
  const Case cases[] = {
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n", 2},
      {"\n\n[HKEY_LOCAL_MACHINE\\A]\n", 3},
      {"\"x\"=\"y\"\n", 1},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"unterminated\n", 2},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=hex:2c,0\n", 2},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=hex:2c,\\\n", 2},
      {"[HKEY_CURRENT_USER\\A]\ngarbage\n", 2},
      {"[HKEY_CURRENT_USER\\A\n", 1},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"a\\q\"\n", 2},
      {std::string("[HKEY_CURRENT_USER\\A]\n\"x\"=\"a\0\"\n", 26), 2},
      {"\n[HKEY_CURRENT_USER" +
           [] {
             std::string deep;
             for (int i = 0; i < 200; ++i) deep += "\\k";
             return deep;
           }() +
           "]\n",
       2},
  };
  for (const Case& c : cases) {
    // A fresh document and error for each case, so nothing from an earlier parse can satisfy the
    // checks.
    StoreDocument doc;
    StoreParseError error;
    EXPECT_FALSE(ParseStoreText(c.text, RegistryRoot::CurrentUser, &doc, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text << " " << error.reason;
    EXPECT_FALSE(error.reason.empty());
  }
}

TEST(SettingsStoreText, ReadsContinuedHexCrlfAndComments) {
  // The backslash joins the next line, whose leading spaces are skipped, giving 01,02,03. The
  // dwords have one digit, so fewer than eight are accepted when reading.
  std::string text =
      "REGEDIT4\r\n; comment\r\n[HKEY_CURRENT_USER\\A\\B]\r\n\"v\"=hex:01,02,\\\r\n  03\r\n"
      "\"v2\"=dword:1\r\n\"v2\"=dword:2\r\n";
  StoreDocument doc;
  StoreParseError error;
  ASSERT_TRUE(ParseStoreText(text, RegistryRoot::CurrentUser, &doc, &error)) << error.reason;
  const StoreKey* key = doc.FindKey("A\\B");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(FindValue(*key, "V")->data, (std::vector<uint8_t>{1, 2, 3}));
  // Three assignments leave two values, because the second "v2" replaces the first instead of
  // being added.
  EXPECT_EQ(key->values.size(), 2u);
  EXPECT_EQ(FindValue(*key, "v2")->data[0], 2) << "a later line replaces an earlier one";
}

TEST(SettingsStore, KeysValuesAndTheirRoots) {
  // Declared before the store, so the environment is destroyed after it.
  test::IsolatedEnv env;
  SettingsStore store;
  EXPECT_EQ(store.Folder(), env.configHome() / "velmo");
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, kKey));
  // The last argument says whether a missing key may be created. With false the call fails, and
  // the next check shows that it does not leave an empty file behind either.
  EXPECT_EQ(store.SetValue(RegistryRoot::CurrentUser, kKey, "x", kRegSz, "a", 2, false),
            kRegNotFound);
  EXPECT_FALSE(fs::exists(store.FileOf(RegistryRoot::CurrentUser)));
  EXPECT_EQ(store.CreateKey(RegistryRoot::CurrentUser, kKey), kRegOk);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "control panel\\SCREEN SAVER.VELMO"));
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "Control Panel"));
  EXPECT_FALSE(store.KeyExists(RegistryRoot::LocalMachine, kKey));
  EXPECT_EQ(store.SetValue(RegistryRoot::CurrentUser, kKey, "x", kRegSz, "a", 2, false), kRegOk);
  EXPECT_EQ(Get(store, "X").data, Bytes(std::string("a", 2)));
  // With true the same call makes the key itself. This root has a file of its own, checked below.
  EXPECT_EQ(store.SetValue(RegistryRoot::ClassesRoot, ".VLM", "", kRegSz, "Velmo", 6, true),
            kRegOk);
  EXPECT_EQ(Get(store, "", RegistryRoot::ClassesRoot, ".VLM").data, Bytes(std::string("Velmo", 6)));
  EXPECT_TRUE(fs::exists(store.FileOf(RegistryRoot::ClassesRoot)));
  EXPECT_EQ(store.DeleteValue(RegistryRoot::CurrentUser, kKey, "x"), kRegOk);
  EXPECT_EQ(store.DeleteValue(RegistryRoot::CurrentUser, kKey, "x"), kRegNotFound);
  // A key that still has a subkey cannot be deleted. The order matters: the child goes in the next
  // line, after which this call would no longer test the refusal.
  EXPECT_EQ(store.DeleteKey(RegistryRoot::CurrentUser, "Control Panel"), kRegAccessDenied);
  EXPECT_EQ(store.DeleteKey(RegistryRoot::CurrentUser, kKey), kRegOk);
  EXPECT_EQ(store.DeleteKey(RegistryRoot::CurrentUser, ""), kRegBadKey);
  // Masking with perms::all leaves the permission bits, which must be exactly 0600: read and write
  // for the owner, nothing for others.
  EXPECT_EQ(fs::status(store.FileOf(RegistryRoot::CurrentUser)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Two processes write 500 values each into the same key at the same time: all 1000 stay.
TEST(SettingsStore, ConcurrentWritersLoseNothing) {
  test::IsolatedEnv env;
  SettingsStore store;
  // The key must exist before the fork, because the writers pass false for creation and would get
  // kRegNotFound.
  ASSERT_EQ(store.CreateKey(RegistryRoot::CurrentUser, kKey), kRegOk);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // Each child makes its own store, so the writers meet through the file and not through state
      // copied by fork.
      SettingsStore own;
      own.SetDurable(false);  // the lock is under test here, not the disk
      int failures = 0;
      for (uint32_t i = 0; i < 500; ++i) {
        std::string name = "P" + std::to_string(c) + "-" + std::to_string(i);
        // The value encodes writer and index: writer 1 at index 499 stores 100499. As the index
        // stays below 500, no two writes share a value.
        uint32_t value = static_cast<uint32_t>(c) * 100000 + i;
        // The comparison binds tighter than +=, so each failed write adds one.
        failures += own.SetValue(RegistryRoot::CurrentUser, kKey, name, kRegDword, &value, 4,
                                 false) != kRegOk;
      }
      // _exit skips destructors and exit handlers. Otherwise the child would run the cleanup of
      // the inherited environment, or go on with the parent's part of the test.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  // Both writers must have ended before the file is loaded, or the count below could be taken too
  // early.
  for (pid_t child : children) {
    EXPECT_EQ(test::WaitForChild(child), 0) << "a writer failed or did not end in time";
  }
  StoreDocument doc;
  ASSERT_TRUE(store.Load(RegistryRoot::CurrentUser, &doc));
  const StoreKey* key = doc.FindKey(kKey);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->values.size(), 1000u);
  for (uint32_t c = 0; c < 2; ++c) {
    for (uint32_t i = 0; i < 500; ++i) {
      const StoreValue* v = FindValue(*key, "P" + std::to_string(c) + "-" + std::to_string(i));
      ASSERT_NE(v, nullptr) << c << " " << i;
      uint32_t got;
      // memcpy avoids reading a uint32_t through a byte pointer that need not be aligned for it.
      std::memcpy(&got, v->data.data(), 4);
      EXPECT_EQ(got, c * 100000 + i);
    }
  }
}

// A damaged file is reported with path and line, moved aside intact, and not overwritten.
TEST(SettingsStore, DamagedFileIsMovedAsideAndReported) {
  test::IsolatedEnv env;
  SettingsStore store;
  std::vector<std::string> reports;
  store.SetReporter({CollectReport, &reports});
  // Nothing has been written through the store yet, so its folder is made here for the planted
  // file.
  fs::create_directories(store.Folder());
  // The fault is on the third line, after a valid key and a valid value.
  const std::string damaged = "[HKEY_CURRENT_USER\\A]\n\"ok\"=dword:1\n\"bad\"=dword:xyz\n";
  test::WriteFile(store.FileOf(RegistryRoot::CurrentUser), damaged);

  // A read is enough to trigger the move. Key A is reported missing although its header parsed: a
  // damaged file counts as a whole, not up to the fault.
  EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, "A"));
  ASSERT_EQ(reports.size(), 1u);
  const std::string file = store.FileOf(RegistryRoot::CurrentUser).string();
  EXPECT_NE(reports[0].find(file + ":3"), std::string::npos) << reports[0];
  std::vector<fs::path> aside;
  // rfind with position 0 can match at the start only, so this is a prefix test. The rest of the
  // name is chosen by the store and left open.
  for (const auto& entry : fs::directory_iterator(store.Folder()))
    if (entry.path().filename().string().rfind("user.reg.damaged-", 0) == 0)
      aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(reports[0].find(aside[0].string()), std::string::npos) << reports[0];
  EXPECT_EQ(test::ReadFile(aside[0]), damaged);

  // Writing afterwards starts afresh and leaves the damaged copy alone.
  EXPECT_EQ(store.CreateKey(RegistryRoot::CurrentUser, "B"), kRegOk);
  EXPECT_TRUE(store.KeyExists(RegistryRoot::CurrentUser, "B"));
  EXPECT_EQ(test::ReadFile(aside[0]), damaged);
  // Still one report: the old damage is not announced again, and the newly written file parses.
  EXPECT_EQ(reports.size(), 1u);
}

// Here the first access is a write, not a read, so the write path itself must move the file aside,
// report it once and still succeed.
TEST(SettingsStore, WriteIntoDamagedFileMovesItFirst) {
  test::IsolatedEnv env;
  SettingsStore store;
  std::vector<std::string> reports;
  store.SetReporter({CollectReport, &reports});
  fs::create_directories(store.Folder());
  test::WriteFile(store.FileOf(RegistryRoot::LocalMachine), "not a store\n");
  EXPECT_EQ(store.SetValue(RegistryRoot::LocalMachine, "K", "v", kRegSz, "1", 2, true), kRegOk);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("machine.reg:1"), std::string::npos) << reports[0];
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(store.Folder()))
    aside += entry.path().filename().string().rfind("machine.reg.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace velmo
