// Screenshots of the five setup wizard pages as the X server shows them, under a private
// Xvfb server: saved as test-artefacts/setup-page-N.png in the build folder for people to
// look at, and checked to hold more than a blank window. Skipped where Xvfb is missing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "setup/installer.h"
#include "setup/setup_wizard.h"
#include "support/test_env.h"

extern char** environ;

// Qt keeps caches for the life of the process; the leak check would report them.
extern "C" const char* __lsan_default_options() {
  return "detect_leaks=0";
}

namespace velmo::setup {
namespace {

namespace fs = std::filesystem;

// A private X server on a display number it picks itself, ended with the scope.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3",         "-screen",
                                  "0",    "800x600x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[16] = {};
    ssize_t got = 0, n = 0;
    while (pid_ > 0 && got < 15 && (n = read(fds[0], buf + got, 15 - got)) > 0) {
      got += n;
      if (buf[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(buf, buf[got - 1] == '\n' ? got - 1 : got);
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Distinct colours in a picture (up to a limit).
size_t Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height() && seen.size() < 64; y += 2)
    for (int x = 0; x < image.width() && seen.size() < 64; x += 2) seen.insert(image.pixel(x, y));
  return seen.size();
}

TEST(SetupWizardScreens, EveryPageAsTheXServerShowsIt) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  test::IsolatedEnv env;
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("VELMO_XSCREENSAVER", "", 1);
  int argc = 1;
  char name[] = "setup_wizard_screens_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  const fs::path build = fs::path(VELMO_BINARY).parent_path();
  SetupFacts facts = GatherFacts(build);
  InstallOptions options = DefaultOptions(facts);
  options.source = build;
  options.presets.clear();
  SetupWizard wizard(facts, options);
  wizard.showError = [](const QString& text, const QString&) {
    ADD_FAILURE() << text.toStdString();
  };
  wizard.move(0, 0);
  wizard.show();

  const fs::path artefacts = VELMO_ARTEFACT_DIR;
  fs::create_directories(artefacts);
  for (int page = 0; page < 5; ++page) {
    ASSERT_EQ(wizard.currentId(), page);
    if (page == SetupWizard::kProgressPage)
      QTest::mouseClick(wizard.findChild<QPushButton*>("install"), Qt::LeftButton);
    QTest::qWait(400);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(wizard.winId());
    const fs::path file = artefacts / ("setup-page-" + std::to_string(page + 1) + ".png");
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()))) << file;
    EXPECT_GT(Colours(shot.toImage()), 4u) << file;
    EXPECT_GE(shot.width(), 400) << file;
    if (page < 4) wizard.next();
  }
  unsetenv("VELMO_XSCREENSAVER");
}

}  // namespace
}  // namespace velmo::setup
