// Test isolation: every test gets its own settings store, data folders and sound-block name,
// and a way to run the velmo program with them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmo::test {

// A fresh temporary folder, removed with its contents at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and VELMO_SOUNDBLOCK_NAME of this process at places of
// its own for the scope, sets VELMO_NO_PRESETS=1 (see PresetsSwitch), and removes the sound
// block afterwards.
class IsolatedEnv {
 public:
  IsolatedEnv();
  ~IsolatedEnv();
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path configHome() const { return dir_ / "config"; }
  std::filesystem::path dataHome() const { return dir_ / "data"; }
  const std::string& soundBlockName() const { return blockName_; }

 private:
  TempDir dir_;
  std::string blockName_;
  std::map<std::string, std::string> saved_;
  std::vector<std::string> unset_;
};

// A first run of the program installs the shipped presets unless VELMO_NO_PRESETS is "1".
// IsolatedEnv sets it, so that every test sees the default displays of an empty settings
// folder; these scopes switch the presets on (WithPresets) or off (WithoutPresets) for their
// lifetime, inside an IsolatedEnv.
class PresetsSwitch {
 public:
  explicit PresetsSwitch(bool install);
  ~PresetsSwitch();
  PresetsSwitch(const PresetsSwitch&) = delete;
  PresetsSwitch& operator=(const PresetsSwitch&) = delete;

 private:
  std::string saved_;
  bool wasSet_ = false;
};
class WithPresets : public PresetsSwitch {
 public:
  WithPresets() : PresetsSwitch(true) {}
};
class WithoutPresets : public PresetsSwitch {
 public:
  WithoutPresets() : PresetsSwitch(false) {}
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs the velmo program with the given arguments in the current environment plus `extraEnv`
// (NAME=VALUE entries), feeding `input` to its standard input. A run still going after five
// minutes is killed and fails the test (status -1).
RunResult RunVelmo(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}, const std::string& input = "");

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace velmo::test
