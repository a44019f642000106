// The setup wizard's pages on Qt's offscreen platform: their captions, the folder page's
// check of the folder, which buttons each page offers, and a whole run through the pages
// that installs into a temporary home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "setup/installer.h"
#include "setup/setup_wizard.h"
#include "support/test_env.h"

// Qt keeps caches for the life of the process; the leak check would report them.
extern "C" const char* __lsan_default_options() {
  // Only leak detection is switched off here; the sanitizer's other checks keep running.
  return "detect_leaks=0";
}

namespace velmo::setup {
namespace {

namespace fs = std::filesystem;

// Qt allows one application object per process, so the first call builds it and later calls share
// it. QApplication keeps references to argc and argv, which is why they are static too. The
// platform variable has to be set before construction, when Qt picks its platform plugin.
QApplication& App() {
  static int argc = 1;
  static char name[] = "setup_wizard_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

class SetupWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // This has to be set before MakeWizard, which gathers the facts. A test that changes the
    // variable later must build a new wizard to see the effect.
    setenv("VELMO_XSCREENSAVER", "", 1);
  }
  void TearDown() override { unsetenv("VELMO_XSCREENSAVER"); }

  // The wizard as setup opens it, installing from the build tree into the temporary home.
  std::unique_ptr<SetupWizard> MakeWizard() {
    const fs::path build = fs::path(VELMO_BINARY).parent_path();
    SetupFacts facts = GatherFacts(build);
    InstallOptions options = DefaultOptions(facts);
    options.source = build;
    options.presets.clear();
    auto wizard = std::make_unique<SetupWizard>(facts, options);
    // Messages are collected in errors_ so that tests can count and read them. The lambda captures
    // the fixture, so a wizard must not outlive its test; holding it in a local of the test body
    // ensures that.
    wizard->showError = [this](const QString& text, const QString& caption) {
      errors_.push_back({text, caption});
    };
    return wizard;
  }
  QLineEdit* Folder(SetupWizard& w) { return w.findChild<QLineEdit*>("folder"); }

  // As a member, the temporary home exists before SetUp and MakeWizard run, and lasts until the
  // test body has destroyed its wizards.
  test::IsolatedEnv env_;
  std::vector<std::pair<QString, QString>> errors_;
};

TEST_F(SetupWizardTest, PagesCarryTheirCaptions) {
  auto wizard = MakeWizard();
  EXPECT_TRUE(wizard->windowTitle().startsWith("Setup for Velmo v"))
      << wizard->windowTitle().toStdString();
  // The array is indexed by page id, so its order must follow the ids 0 to 4; moving a page means
  // moving its title here.
  const char* titles[] = {"The Velmaric Screen Saver -- Directory",
                          "The Velmaric Screen Saver -- Install Options",
                          "The Velmaric Screen Saver -- Sound Sync Options", "Installing...",
                          "The Velmaric Screen Saver -- Configure"};
  for (int id = 0; id < 5; ++id) EXPECT_EQ(wizard->page(id)->title().toStdString(), titles[id]);
  EXPECT_EQ(Folder(*wizard)->text().toStdString(), (env_.dataHome() / "velmo").string());
  // Widgets are looked up by object name, so renaming one in the wizard breaks these tests even
  // when its caption stays the same.
  for (const char* name : {"defaultSaver", "presets", "configOnDesktop", "savedOnDesktop"})
    EXPECT_NE(wizard->findChild<QCheckBox*>(name), nullptr) << name;
  EXPECT_EQ(wizard->findChild<QCheckBox*>("configOnDesktop")->text().toStdString(),
            "Add configuration utility to Desktop");
  EXPECT_EQ(wizard->findChild<QCheckBox*>("savedOnDesktop")->text().toStdString(),
            "Add Saved Settings to Desktop");
  EXPECT_EQ(wizard->findChild<QCheckBox*>("presets")->text().toStdString(), "Load Preset Displays");
  EXPECT_EQ(wizard->findChild<QCheckBox*>("sonivar")->text().toStdString(), "Install Sonivar");
}

TEST_F(SetupWizardTest, SaverChoiceSaysWhatIsOfferedWithoutXscreensaver) {
  auto without = MakeWizard();
  EXPECT_EQ(without->findChild<QCheckBox*>("defaultSaver")->text().toStdString(),
            "Add a menu entry that runs the saver full screen");
  // The label exists only in this state, so the pointer is checked before the next line reads
  // through it; with xscreensaver present, the same lookup must give null.
  ASSERT_NE(without->findChild<QLabel*>("saverNote"), nullptr);
  EXPECT_TRUE(
      without->findChild<QLabel*>("saverNote")->text().contains("xscreensaver is not installed"));

  test::TempDir xs;
  // A stub with its execute bit set is enough here, because the test reads only the captions and
  // never runs an installation.
  test::WriteFile(xs / "xscreensaver", "#!/bin/sh\n");
  fs::permissions(xs / "xscreensaver", fs::perms::owner_all);
  setenv("VELMO_XSCREENSAVER", (xs / "xscreensaver").c_str(), 1);
  auto with = MakeWizard();
  EXPECT_EQ(with->findChild<QCheckBox*>("defaultSaver")->text().toStdString(),
            "Set as your default screen saver");
  EXPECT_EQ(with->findChild<QLabel*>("saverNote"), nullptr);
}

TEST_F(SetupWizardTest, InvalidFolderShowsTheMessageAndKeepsThePage) {
  test::WriteFile(env_.root() / "a-file", "x");
  // The first path lies below a regular file, so no directory can be made there; the second has a
  // line break in its name.
  const std::string cases[] = {(env_.root() / "a-file" / "below").string(),
                               (env_.root() / "new\nline").string(), ""};
  for (const std::string& text : cases) {
    auto wizard = MakeWizard();
    // QWizard enters its start page when it is first shown; until then there is no current page
    // for next() to leave.
    wizard->show();
    errors_.clear();
    Folder(*wizard)->setText(QString::fromStdString(text));
    wizard->next();
    ASSERT_EQ(errors_.size(), 1u) << text;
    EXPECT_EQ(errors_[0].second.toStdString(), "Invalid directory name!");
    EXPECT_EQ(errors_[0].first.toStdString(), text);
    EXPECT_EQ(wizard->currentId(), SetupWizard::kDirectoryPage);
  }
}

TEST_F(SetupWizardTest, WalkingThroughThePagesInstalls) {
  auto wizard = MakeWizard();
  wizard->show();
  // The folder does not exist yet and has a space in its name. Finding it as a directory after
  // next() shows that leaving the first page creates it, before any file is installed.
  const fs::path chosen = env_.root() / "Chosen Folder";
  Folder(*wizard)->setText(QString::fromStdString(chosen.string()));
  EXPECT_TRUE(wizard->button(QWizard::CancelButton)->isVisible());
  wizard->next();
  ASSERT_EQ(wizard->currentId(), SetupWizard::kOptionsPage);
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible());
  wizard->next();
  ASSERT_EQ(wizard->currentId(), SetupWizard::kSoundPage);
  EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible());
  wizard->next();
  ASSERT_EQ(wizard->currentId(), SetupWizard::kProgressPage);
  // Only Back until Install is pressed.
  EXPECT_FALSE(wizard->currentPage()->isComplete());
  EXPECT_TRUE(wizard->button(QWizard::BackButton)->isEnabled());
  // The click is delivered synchronously and the checks below follow without a wait, so they need
  // the whole installation to finish inside the button's handler. Moving that work to a thread or
  // timer would call for a wait here.
  QTest::mouseClick(wizard->findChild<QPushButton*>("install"), Qt::LeftButton);
  EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? "" : errors_[0].first.toStdString());
  EXPECT_EQ(wizard->findChild<QProgressBar*>("progress")->value(), 100);
  EXPECT_TRUE(wizard->findChild<QLabel*>("status")->text().startsWith("Installation complete."));
  EXPECT_TRUE(wizard->currentPage()->isComplete());
  // Once installed, the page is complete and Next works, but the way back stays closed, on this
  // page and on the last one.
  EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
  EXPECT_TRUE(fs::exists(chosen / "velmo-install.log"));
  EXPECT_TRUE(fs::exists(env_.root() / ".local" / "bin" / "velmo"));
  wizard->next();
  ASSERT_EQ(wizard->currentId(), SetupWizard::kConfigurePage);
  EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isVisible());
  EXPECT_FALSE(wizard->button(QWizard::BackButton)->isEnabled());
  for (const char* name : {"launch", "configure", "help"})
    EXPECT_NE(wizard->findChild<QPushButton*>(name), nullptr) << name;
}

}  // namespace
}  // namespace velmo::setup
