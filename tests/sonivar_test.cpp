// sonivar end to end: generated audio through a file, standard input and a real PulseAudio
// server (started by the test with a null sink and its own runtime folder), read back with
// `velmo sound status`; what signals and a kill leave in the block; the registration the
// Sound page looks for; the messages for bad input and a missing server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sound_block.h"
#include "support/child_process.h"
#include "support/test_env.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::IsolatedEnv;
using test::RunVelmo;
using test::WaitUntil;

// The status lines as NAME -> VALUE; empty when no block exists.
std::map<std::string, std::string> Status() {
  // Each call runs the command afresh, so two calls can see different moments; tests that compare
  // several fields keep one returned map. A failed command gives an empty map, on which at()
  // throws, so code that polls before the block exists must check with count() or find() first.
  std::map<std::string, std::string> out;
  const test::RunResult r = RunVelmo({"sound", "status"});
  if (r.status != 0) return out;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    // The split is at the first separator: "bandScale = 32768" gives the key bandScale and the
    // value 32768. Lines without a separator are dropped.
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return out;
}

// Reading stops at the first token that is not a number, so empty text gives an empty list.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// Returns an index into bandsA, or -1 when the status has no such line. Ties go to the lower
// index, and all-zero bands therefore give 0, which is why the tests use tones that belong in a
// higher band.
int LoudestBand(const std::map<std::string, std::string>& s) {
  const auto it = s.find("bandsA");
  if (it == s.end()) return -1;
  const std::vector<double> b = Numbers(it->second);
  int best = 0;
  for (int i = 1; i < static_cast<int>(b.size()); ++i)
    if (b[i] > b[best]) best = i;
  return best;
}

bool Active() {
  const auto s = Status();
  const auto it = s.find("soundActive");
  return it != s.end() && it->second == "1";
}

class SonivarTest : public ::testing::Test {
 protected:
  IsolatedEnv env;
  fs::path Wav(const std::string& name, double seconds, double hz, double left, double right) {
    const fs::path p = env.root() / name;
    test::WriteFile(p, test::WavBytes(48000, 2, test::StereoTone(48000, seconds, hz, left, right)));
    return p;
  }
  // The program path goes in front and --no-player at the end, so callers pass only the arguments
  // under test. Tests that involve the media player start the process directly instead. Each start
  // uses the same sonivar.log, so a second process running alongside needs a log of its own.
  bool StartSonivar(ChildProcess& p, std::vector<std::string> args, const fs::path& stdinFile = {},
                    std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), VELMO_SONIVAR);
    args.push_back("--no-player");
    return p.Start(args, extraEnv, env.root() / "sonivar.log", stdinFile);
  }
  std::string Log() { return test::ReadFile(env.root() / "sonivar.log"); }
};

TEST_F(SonivarTest, HelpSaysWhatItReadsAndTheRawFormat) {
  ChildProcess p;
  ASSERT_TRUE(p.Start({VELMO_SONIVAR, "--help"}, {}, env.root() / "help.txt"));
  int status = -1;
  ASSERT_TRUE(p.Wait(10000, &status));
  EXPECT_EQ(status, 0);
  const std::string help = test::ReadFile(env.root() / "help.txt");
  for (const char* word : {"--device", "signed 16-bit little-endian", "48000 Hz", "monitor"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST_F(SonivarTest, BadInputIsNamedAndRefused) {
  // The exit status may be any nonzero value here; what matters is that the log names the
  // offending argument. Each process has ended before its log is read and before the next one
  // starts.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {{{"/nonexistent/song.wav"}, "/nonexistent/song.wav"},
               {{"--rate", "7"}, "--rate"},
               {{"--bogus"}, "unknown option --bogus"},
               {{"a.wav", "b.wav"}, "one FILE only"}};
  for (const Case& c : cases) {
    ChildProcess p;
    ASSERT_TRUE(StartSonivar(p, c.args));
    int status = 0;
    ASSERT_TRUE(p.Wait(10000, &status));
    EXPECT_NE(status, 0);
    EXPECT_NE(Log().find(c.says), std::string::npos) << Log();
  }
}

TEST_F(SonivarTest, AToneFileFillsTheBlockAndItsEndClearsIt) {
  const fs::path tone = Wav("tone.wav", 1.5, 1000, 0.5, 0.5);
  ChildProcess p;
  ASSERT_TRUE(StartSonivar(p, {tone.string()}));
  // The first write may come before a whole window has been heard.
  ASSERT_TRUE(WaitUntil(5000, [] {
    const auto s = Status();
    return s.count("sampleCount") && s.at("soundActive") == "1" && s.at("sampleCount") == "1024";
  })) << Log();
  const auto s = Status();
  EXPECT_EQ(LoudestBand(s), 4) << s.at("bandsA");  // "1KHz"
  EXPECT_EQ(s.at("bandScale"), "32768");
  EXPECT_EQ(s.at("sampleCount"), "1024");
  // Volumes are divided by the scale the block reports. A sine with a peak of 0.5 has an RMS of
  // about 0.35, so the limit of 0.25 holds for either measure.
  EXPECT_GT(std::stod(s.at("leftVolume")) / std::stod(s.at("volumeScale")), 0.25);
  int status = -1;
  ASSERT_TRUE(p.Wait(10000, &status));
  EXPECT_EQ(status, 0) << Log();
  // The block outlives the process that filled it: at() finds the field after sonivar has exited,
  // and only the flag has changed.
  EXPECT_EQ(Status().at("soundActive"), "0");
  // Registered for the Sound page.
  const std::string user = test::ReadFile(env.configHome() / "velmo" / "user.reg");
  const std::string machine = test::ReadFile(env.configHome() / "velmo" / "machine.reg");
  // The value must directly follow its key's header line, so the match also proves which key it
  // belongs to. The dword is hexadecimal: 0e is 14.
  EXPECT_NE(user.find("[HKEY_CURRENT_USER\\Software\\Sonivar]\n\"StructVer\"=dword:0000000e"),
            std::string::npos)
      << user;
  // The path is made canonical before comparing, because the registration holds the resolved
  // program path, without symbolic links.
  EXPECT_NE(machine.find("@=\"" + fs::canonical(VELMO_SONIVAR).string() + "\""), std::string::npos)
      << machine;
}

TEST_F(SonivarTest, LeftOnlyRawInputMovesOnlyTheLeftVolume) {
  std::string raw;
  for (float f : test::StereoTone(48000, 3.0, 600, 0.7, 0.0)) {
    // Raw input has no header, so the bytes must match the default format exactly: signed 16-bit,
    // low byte first. A sample of 0.7 becomes 22936, or 0x5998, and is written as 98 and then 59.
    const int16_t v = static_cast<int16_t>(f * 32767);
    raw += static_cast<char>(v & 255);
    raw += static_cast<char>((v >> 8) & 255);
  }
  test::WriteFile(env.root() / "left.raw", raw);
  ChildProcess p;
  ASSERT_TRUE(StartSonivar(p, {"-"}, env.root() / "left.raw"));
  ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
  const auto s = Status();
  EXPECT_GT(std::stod(s.at("leftVolume")), 0.0);
  // The silent channel must be exactly zero, so any mixing of left into right shows up here and in
  // bandsB.
  EXPECT_EQ(s.at("rightVolume"), "0");
  EXPECT_EQ(LoudestBand(s), 2);  // "600Hz"
  for (double b : Numbers(s.at("bandsB"))) EXPECT_EQ(b, 0.0);
}

TEST_F(SonivarTest, SilenceIsActiveWithLevelsNearZero) {
  const fs::path quiet = Wav("silence.wav", 3.0, 1000, 0.0, 0.0);
  ChildProcess p;
  ASSERT_TRUE(StartSonivar(p, {quiet.string()}));
  // The flag reports that an analyser is feeding the block, not that anything can be heard, so it
  // must rise for silence too. The levels are held below a thousandth of full scale rather than to
  // exact zero.
  ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
  const auto s = Status();
  EXPECT_LT(std::stod(s.at("leftVolume")) / std::stod(s.at("volumeScale")), 1e-3);
  for (double b : Numbers(s.at("bandsA"))) EXPECT_LT(b / 32768, 1e-3);
}

TEST_F(SonivarTest, StopSignalsClearTheBlock) {
  const fs::path tone = Wav("tone.wav", 10, 1000, 0.5, 0.5);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ChildProcess p;
    ASSERT_TRUE(StartSonivar(p, {tone.string()}));
    // The signal is sent only once the block is active, which shows that start-up is over. The
    // ten-second tone still has sound left by then, so the clearing comes from the signal and not
    // from the end of the file.
    ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
    p.Signal(sig);
    int status = -1;
    ASSERT_TRUE(p.Wait(5000, &status)) << sig;
    EXPECT_EQ(status, 0) << sig;
    EXPECT_EQ(Status().at("soundActive"), "0") << sig;
  }
}

TEST_F(SonivarTest, AKilledAnalyserReadsInactiveWithinASecond) {
  const fs::path tone = Wav("tone.wav", 10, 1000, 0.5, 0.5);
  ChildProcess p;
  ASSERT_TRUE(StartSonivar(p, {tone.string()}));
  ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
  // SIGKILL cannot be caught, so sonivar gets no chance to clear the flag. The status must turn
  // inactive without any help from the dead process.
  p.Signal(SIGKILL);
  ASSERT_TRUE(p.Wait(5000));
  EXPECT_TRUE(WaitUntil(1000, [] { return !Active(); }));
}

TEST_F(SonivarTest, ASecondAnalyserIsRefusedWhileOneFeeds) {
  const fs::path tone = Wav("tone.wav", 10, 1000, 0.5, 0.5);
  ChildProcess first, second;
  ASSERT_TRUE(StartSonivar(first, {tone.string()}));
  ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
  // The second process writes to its own log, so its refusal can be told apart from the first
  // one's output. The last check makes sure that the refused process left the running feed alone.
  ASSERT_TRUE(
      second.Start({VELMO_SONIVAR, "--no-player", tone.string()}, {}, env.root() / "second.log"));
  int status = 0;
  ASSERT_TRUE(second.Wait(5000, &status));
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::ReadFile(env.root() / "second.log").find("another analyser"), std::string::npos);
  EXPECT_TRUE(Active());
}

TEST_F(SonivarTest, NoSoundServerIsSaidClearly) {
  ChildProcess p;
  // With no FILE argument sonivar captures from the sound server, and this address names a socket
  // that nobody has created.
  ASSERT_TRUE(StartSonivar(p, {}, {}, {"PULSE_SERVER=unix:" + (env.root() / "none").string()}));
  int status = 0;
  ASSERT_TRUE(p.Wait(10000, &status));
  EXPECT_EQ(status, 1);
  EXPECT_NE(Log().find("no audio server is reachable"), std::string::npos) << Log();
}

TEST_F(SonivarTest, WithoutASessionBusItSaysSoOnceAndFeedsAnyway) {
  const fs::path tone = Wav("tone.wav", 1.0, 1000, 0.5, 0.5);
  ChildProcess p;
  // Started without --no-player so that it does look for the session bus, at an address where
  // there is none.
  ASSERT_TRUE(p.Start({VELMO_SONIVAR, tone.string()},
                      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (env.root() / "nobus").string()},
                      env.root() / "sonivar.log"));
  ASSERT_TRUE(WaitUntil(5000, Active)) << Log();
  int status = -1;
  ASSERT_TRUE(p.Wait(10000, &status));
  EXPECT_EQ(status, 0);
  const std::string log = Log();
  const size_t first = log.find("no session bus");
  ASSERT_NE(first, std::string::npos) << log;
  // The search resumes one character past the first hit, so a message repeated on each retry would
  // fail the test.
  EXPECT_EQ(log.find("no session bus", first + 1), std::string::npos) << log;
}

// A private session bus with the test's fake media player on it.
class SessionBus {
 public:
  // The constructor only writes the configuration; nothing runs until Start. The policy lets any
  // client own any name, which the fake player needs to register itself.
  explicit SessionBus(const fs::path& root) : root_(root) {
    address_ = "unix:path=" + (root / "bus").string();
    fs::create_directories(root);
    test::WriteFile(root / "bus.conf",
                    "<busconfig><type>session</type><listen>" + address_ +
                        "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                        "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                        "</policy></busconfig>");
  }
  // The order matters: the daemon must have created its socket before the player can connect, and
  // the player must have logged "ready" before sonivar looks for it. Any step that fails or times
  // out returns false.
  bool Start() {
    const std::string daemon = "/usr/bin/dbus-daemon";
    if (access(daemon.c_str(), X_OK) != 0) return false;
    if (!daemon_.Start({daemon, "--nofork", "--config-file=" + (root_ / "bus.conf").string()}, {},
                       root_ / "bus.log"))
      return false;
    if (!WaitUntil(10000, [&] { return fs::exists(root_ / "bus"); })) return false;
    return player_.Start({VELMO_FAKE_PLAYER, (root_ / "player.log").string()}, env(),
                         root_ / "player.err") &&
           WaitUntil(10000, [&] { return PlayerLog().find("ready") != std::string::npos; });
  }
  // The address is handed to chosen child processes only; the test's own environment is left as it
  // is.
  std::vector<std::string> env() const { return {"DBUS_SESSION_BUS_ADDRESS=" + address_}; }
  std::string PlayerLog() const { return test::ReadFile(root_ / "player.log"); }

 private:
  fs::path root_;
  std::string address_;
  ChildProcess daemon_, player_;
};

TEST_F(SonivarTest, TrackTextsAndPlayerKeysGoThroughTheMediaPlayer) {
  // Checked before Start, which also returns false for a missing daemon and would turn a skip into
  // a failure.
  if (access("/usr/bin/dbus-daemon", X_OK) != 0)
    GTEST_SKIP() << "dbus-daemon is not installed (scripts/bootstrap.sh)";
  SessionBus bus(env.root() / "dbus");
  ASSERT_TRUE(bus.Start()) << test::ReadFile(env.root() / "dbus" / "bus.log");
  const fs::path tone = Wav("tone.wav", 20, 1000, 0.5, 0.5);
  ChildProcess p;
  ASSERT_TRUE(p.Start({VELMO_SONIVAR, tone.string()}, bus.env(), env.root() / "sonivar.log"));
  // Gives an empty string for a missing field, so it can be polled before the block exists.
  auto field = [](const char* name) {
    const auto s = Status();
    return s.count(name) ? s.at(name) : std::string();
  };
  ASSERT_TRUE(WaitUntil(10000, [&] { return field("trackText1") == "Test Title"; })) << Log();
  EXPECT_EQ(field("trackText3"), "Test Artist");
  EXPECT_EQ(field("trackText2"), "Test Album");
  // Taken before any key is sent, so the last check can show that the new track raised the count.
  const unsigned long changes = std::stoul(field("trackChangeCount"));
  EXPECT_GE(changes, 1u);

  // The saver's keys, as the saver window writes them into the block.
  SoundBlockView view;
  std::string error;
  ASSERT_TRUE(OpenSoundBlock(view, &error)) << error;
  // Three requests are left in the block at once: one track forward, one volume step down and the
  // digit 3. Sonivar has to pick them up and pass them to the player, whose log is the evidence.
  view.get()->trackStep = 1;
  view.get()->volumeStep = -1;
  view.get()->digitKey = 3;
  ASSERT_TRUE(WaitUntil(10000, [&] {
    const std::string log = bus.PlayerLog();
    return log.find("Next") != std::string::npos && log.find("Volume 0.45") != std::string::npos &&
           log.find("SetPosition") != std::string::npos;
  })) << bus.PlayerLog();
  EXPECT_NE(bus.PlayerLog().find("SetPosition /org/fake/track/"), std::string::npos);
  // MPRIS positions are in microseconds, so the digit 3 has moved the track to 30 seconds.
  EXPECT_NE(bus.PlayerLog().find(" 30000000"), std::string::npos) << bus.PlayerLog();
  // Another process writes to this memory, so the values are copied once; the check and its
  // failure message then agree.
  const int32_t track = view.get()->trackStep, volume = view.get()->volumeStep;
  EXPECT_EQ(track, 0);  // served
  EXPECT_EQ(volume, 0);
  EXPECT_TRUE(WaitUntil(10000, [&] { return field("trackText1") == "Second Title"; }));
  EXPECT_GT(std::stoul(field("trackChangeCount")), changes);
}

// A private PulseAudio server with a null sink, in a runtime folder of the test's own.
class PulseServer {
 public:
  // The folders must exist before the server starts, as the socket is created inside one of them.
  // The same environment serves the server and its clients, so they all meet at that socket.
  explicit PulseServer(const fs::path& root) : root_(root) {
    fs::create_directories(root / "run");
    fs::create_directories(root / "home");
    socket_ = (root / "run" / "native").string();
    env_ = {"XDG_RUNTIME_DIR=" + (root / "run").string(), "HOME=" + (root / "home").string(),
            "PULSE_SERVER=unix:" + socket_};
  }
  // The -n option skips the default configuration, so only the two modules named here are loaded.
  // The idle time of -1 keeps the server up while no client is connected. The appearance of the
  // socket file is taken as the sign that it is ready.
  bool Start() {
    const std::string pulse = Which("pulseaudio");
    if (pulse.empty()) return false;
    if (!server_.Start({pulse, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                        "-L", "module-null-sink", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
                       env_, root_ / "pulse.log"))
      return false;
    return WaitUntil(10000, [&] { return fs::exists(socket_); });
  }
  const std::vector<std::string>& env() const { return env_; }
  // A sudden end with no orderly shutdown, as clients would see in a server crash; the wait then
  // reaps the process.
  void Kill() {
    server_.Signal(SIGKILL);
    server_.Wait(5000);
  }
  // Searches three fixed folders rather than PATH and returns the first executable match, or an
  // empty string.
  static std::string Which(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
      if (access((std::string(dir) + "/" + name).c_str(), X_OK) == 0)
        return std::string(dir) + "/" + name;
    return "";
  }

 private:
  fs::path root_;
  std::string socket_;
  std::vector<std::string> env_;
  ChildProcess server_;
};

TEST_F(SonivarTest, CapturesAToneFromARealSoundServer) {
  PulseServer server(env.root() / "pulse");
  if (PulseServer::Which("pulseaudio").empty() || PulseServer::Which("paplay").empty())
    GTEST_SKIP() << "pulseaudio and paplay are not installed (scripts/bootstrap.sh)";
  ASSERT_TRUE(server.Start()) << test::ReadFile(env.root() / "pulse" / "pulse.log");
  const fs::path tone = Wav("tone.wav", 20, 1000, 0.5, 0.5);
  // The tone is played into the null sink, whose monitor source carries the same sound back for
  // sonivar to capture.
  ChildProcess player;
  ASSERT_TRUE(player.Start({PulseServer::Which("paplay"), tone.string()}, server.env(),
                           env.root() / "paplay.log"));
  ChildProcess sonivar;
  ASSERT_TRUE(StartSonivar(sonivar, {}, {}, server.env()));
  // All conditions are polled together, since the flag can rise before the tone has reached the
  // captured stream.
  const bool heard = WaitUntil(10000, [] {
    const auto s = Status();
    return s.count("soundActive") && s.at("soundActive") == "1" && LoudestBand(s) == 4 &&
           std::stod(s.at("leftVolume")) > 0;
  });
  ASSERT_TRUE(heard) << Log() << test::ReadFile(env.root() / "paplay.log");
  // The first analyser has to be gone and the block inactive before another can feed it, because a
  // second one is refused while the first is active.
  sonivar.Signal(SIGKILL);
  ASSERT_TRUE(sonivar.Wait(5000));
  EXPECT_TRUE(WaitUntil(1000, [] { return !Active(); }));

  // The sound going away (the server ends) leaves the block inactive too, while sonivar
  // waits for a server to come back.
  // A source chosen by name; an unknown one is named in the message.
  ChildProcess unknown;
  ASSERT_TRUE(unknown.Start({VELMO_SONIVAR, "--no-player", "--device", "nosuch"}, server.env(),
                            env.root() / "unknown.log"));
  int status = 0;
  ASSERT_TRUE(unknown.Wait(10000, &status));
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::ReadFile(env.root() / "unknown.log").find("cannot capture from nosuch"),
            std::string::npos)
      << test::ReadFile(env.root() / "unknown.log");
  ChildProcess again;
  // PulseAudio names a sink's monitor after the sink, so this picks the null sink's output by
  // name.
  ASSERT_TRUE(StartSonivar(again, {"--device", "null.monitor"}, {}, server.env()));
  ASSERT_TRUE(WaitUntil(10000, Active)) << Log();
  server.Kill();
  EXPECT_TRUE(WaitUntil(3000, [] { return !Active(); })) << Log();
  // Losing the server must clear the flag without ending the process: it is still running, and a
  // further 100 ms wait does not see it exit.
  EXPECT_TRUE(again.running());
  EXPECT_FALSE(again.Wait(100));
}

}  // namespace
}  // namespace velmo
