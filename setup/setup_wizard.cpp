// The wizard's pages. Each page keeps the choices in the wizard's InstallOptions; the
// progress page runs the install steps and shows their progress.
#include "setup/setup_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizardPage>

#include "platform/program_files.h"
#include "setup/file_ops.h"
#include "setup/video_choice.h"
#include "setup/xscreensaver_file.h"

namespace velmo::setup {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
QString Q(const std::filesystem::path& p) {
  return QString::fromStdString(p.string());
}

// Word wrap lets the long sentences of the pages break into lines instead of forcing the page as
// wide as the text.
QLabel* Text(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// Takes the installation folder. The edit field is the only copy of the text until Next is
// pressed; validatePage then turns it into a real folder and stores the result in the wizard's
// options.
class DirectoryPage : public QWizardPage {
 public:
  explicit DirectoryPage(SetupWizard* wizard) : wizard_(wizard) {
    setTitle("The Velmaric Screen Saver -- Directory");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        Text("Setup installs the Velmaric Screen Saver's displays, pictures, "
             "palettes and warps into this folder. The programs go to " +
                 Q(wizard->options().prefix / "bin") + ".",
             this));
    auto* row = new QHBoxLayout;
    folder_ = new QLineEdit(Q(wizard->options().installFolder), this);
    folder_->setObjectName("folder");
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName("browse");
    row->addWidget(folder_);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch();
    connect(browse, &QPushButton::clicked, this, [this] {
      QString chosen =
          QFileDialog::getExistingDirectory(this, "Locate the new parent folder", folder_->text());
      // A cancelled dialog returns an empty string; the folder typed before then stays.
      if (!chosen.isEmpty()) folder_->setText(chosen);
    });
  }

  // QWizard calls this on Next and stays on the page when it returns false. The folder is created
  // here, before the install steps run, so the folders made must be handed on for the record.
  bool validatePage() override {
    std::string reason;
    std::filesystem::path folder;
    std::vector<std::filesystem::path> made;
    if (!PrepareInstallFolder(folder_->text().toStdString(), &folder, &made, &reason)) {
      wizard_->showError(folder_->text(), "Invalid directory name!");
      return false;
    }
    wizard_->options().installFolder = folder;
    // Appended, not assigned: a user who goes back and picks another folder has made folders
    // twice, and both sets must reach RunInstall.
    for (const auto& f : made) wizard_->options().madeFolders.push_back(f);
    return true;
  }

 private:
  SetupWizard* wizard_;
  QLineEdit* folder_;
};

// Collects the choices for the saver, presets, desktop entries and video mode. The widgets are
// filled once from the facts and defaults, and validatePage copies them back into the options on
// Next.
class OptionsPage : public QWizardPage {
 public:
  explicit OptionsPage(SetupWizard* wizard) : wizard_(wizard) {
    setTitle("The Velmaric Screen Saver -- Install Options");
    const SetupFacts& facts = wizard->facts();
    InstallOptions& o = wizard->options();
    auto* layout = new QVBoxLayout(this);
    // One check box serves both cases and feeds the same defaultSaver option; only its label
    // depends on whether xscreensaver was found.
    saver_ =
        new QCheckBox(facts.haveXscreensaver ? "Set as your default screen saver"
                                             : "Add a menu entry that runs the saver full screen",
                      this);
    saver_->setObjectName("defaultSaver");
    saver_->setChecked(o.defaultSaver);
    layout->addWidget(saver_);
    if (!facts.haveXscreensaver) {
      auto* note = Text(
          "xscreensaver is not installed, so Velmo cannot be made your screen "
          "saver. Install the xscreensaver package and run setup again; until "
          "then the menu entry \"Velmaric Screen Saver (full screen)\" starts "
          "the saver by hand.",
          this);
      note->setObjectName("saverNote");
      layout->addWidget(note);
    }
    presets_ = new QCheckBox("Load Preset Displays", this);
    presets_->setObjectName("presets");
    // Checked whatever the options say. When the box is disabled below it stays checked, so
    // validatePage still stores loadPresets as true on a first installation.
    presets_->setChecked(true);
    // A first installation always brings the presets.
    presets_->setEnabled(facts.programKeyExisted);
    layout->addWidget(presets_);
    config_ = new QCheckBox("Add configuration utility to Desktop", this);
    config_->setObjectName("configOnDesktop");
    config_->setChecked(o.configOnDesktop);
    layout->addWidget(config_);
    saved_ = new QCheckBox("Add Saved Settings to Desktop", this);
    saved_->setObjectName("savedOnDesktop");
    saved_->setChecked(o.savedOnDesktop);
    layout->addWidget(saved_);

    layout->addWidget(Text("Video mode:", this));
    const std::pair<const char*, int> modes[] = {
        {"256 Color Mode (fastest)", kVideo256},
        {"True Color (more colorful but slower)", kVideoTrue},
        {"Default mode (fewer video anomalies)", kVideoDefault},
        {"Use current settings", kVideoCurrent}};
    // Without a display that lists its modes no mode can be chosen: all four stay disabled.
    bool possible = false;
    // One display with at least one mode is enough; an empty list for another display does not
    // matter.
    for (const auto& display : ListDisplayModes()) possible = possible || !display.empty();
    // Must come before the buttons are made, since they take their checked state from videoBits. A
    // stored mode is then kept (64), otherwise the default (0) is used.
    if (!possible) o.videoBits = facts.modeStored ? kVideoCurrent : kVideoDefault;
    // The group keeps the choice exclusive and uses the bits value as the button's id, so
    // checkedId() can be stored in videoBits directly.
    video_ = new QButtonGroup(this);
    for (const auto& [text, bits] : modes) {
      auto* radio = new QRadioButton(text, this);
      radio->setObjectName(QString("video%1").arg(bits));
      radio->setChecked(bits == o.videoBits);
      radio->setEnabled(possible);
      video_->addButton(radio, bits);
      layout->addWidget(radio);
    }
    layout->addStretch();
  }

  bool validatePage() override {
    InstallOptions& o = wizard_->options();
    o.defaultSaver = saver_->isChecked();
    o.loadPresets = presets_->isChecked();
    o.configOnDesktop = config_->isChecked();
    o.savedOnDesktop = saved_->isChecked();
    // checkedId() is -1 when no button is checked; videoBits then keeps the value it had.
    if (video_->checkedId() != -1) o.videoBits = video_->checkedId();
    return true;
  }

 private:
  SetupWizard* wizard_;
  QCheckBox *saver_, *presets_, *config_, *saved_;
  QButtonGroup* video_;
};

// Offers the sound analyser only when it was found beside setup, as reported in the facts.
class SoundPage : public QWizardPage {
 public:
  explicit SoundPage(SetupWizard* wizard) : wizard_(wizard) {
    setTitle("The Velmaric Screen Saver -- Sound Sync Options");
    auto* layout = new QVBoxLayout(this);
    sonivar_ = new QCheckBox("Install Sonivar", this);
    sonivar_->setObjectName("sonivar");
    sonivar_->setEnabled(wizard->facts().haveSonivar);
    // Without the program the box is disabled and unchecked, so validatePage turns installSonivar
    // off even though its default is on.
    sonivar_->setChecked(wizard->facts().haveSonivar && wizard->options().installSonivar);
    layout->addWidget(sonivar_);
    layout->addWidget(Text(wizard->facts().haveSonivar
                               ? "Sonivar listens to what this computer plays and lets the "
                                 "displays follow the music. It is installed beside Velmo in " +
                                     Q(wizard->options().prefix / "bin") + "."
                               : "Sonivar is not in the setup folder; the displays run without "
                                 "sound synchronization until a sound analyser is installed.",
                           this));
    layout->addStretch();
  }

  bool validatePage() override {
    wizard_->options().installSonivar = sonivar_->isChecked();
    return true;
  }

 private:
  SetupWizard* wizard_;
  QCheckBox* sonivar_;
};

// Runs the installation from its own button instead of on entering the page. Next stays disabled
// until done_ is set, which happens only after RunInstall reports success, so the last page cannot
// be reached without an installation.
class ProgressPage : public QWizardPage {
 public:
  explicit ProgressPage(SetupWizard* wizard) : wizard_(wizard) {
    setTitle("Installing...");
    auto* layout = new QVBoxLayout(this);
    status_ = Text("Press \"Install\" to install the Velmaric Screen Saver.", this);
    status_->setObjectName("status");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    install_ = new QPushButton("&Install", this);
    install_->setObjectName("install");
    notes_ = Text("", this);
    notes_->setObjectName("notes");
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(install_, 0, Qt::AlignLeft);
    layout->addWidget(notes_);
    layout->addStretch();
    connect(install_, &QPushButton::clicked, this, [this] { Install(); });
  }

  // QWizard asks this to decide whether Next is enabled; it asks again only on completeChanged, so
  // a change of done_ needs that signal.
  bool isComplete() const override { return done_; }

 private:
  // RunInstall runs on the interface thread and returns when it has finished or failed; the window
  // stays alive only through the events handled in the progress callback.
  void Install() {
    // Disabled before the start, because processEvents below also delivers clicks: a second press
    // would start another RunInstall inside the first.
    install_->setEnabled(false);
    wizard_->button(QWizard::BackButton)->setEnabled(false);
    InstallResult result = RunInstall(
        wizard_->options(),
        [this](int percent, const std::string& status) {
          bar_->setValue(percent);
          status_->setText(Q(status));
          // Repaints the bar and status line; without it the window would stand still until
          // RunInstall returns.
          QCoreApplication::processEvents();
        },
        [this](const std::string& text, const std::string& caption) {
          // The box is modal, so the copy waits for OK before its last try.
          QMessageBox::information(this, Q(caption), Q(text));
        });
    QString notes;
    for (const std::string& n : result.notes) notes += Q(n) + "\n";
    notes_->setText(notes);
    if (!result.ok) {
      wizard_->showError(Q(result.error), Q(result.caption));
      // done_ is still false here, so Next stays off, and the user can press Install again or go
      // back and change the choices.
      install_->setEnabled(true);
      wizard_->button(QWizard::BackButton)->setEnabled(true);
      return;
    }
    status_->setText("Installation complete.\nPress the 'Next' button (below) to proceed...");
    done_ = true;
    // A commit page cannot be returned to with Back, so the finished installation is not run again
    // from the last page. Its Next button is QWizard's Commit button, which the wizard's
    // constructor labels like Next.
    setCommitPage(true);
    emit completeChanged();
    // Comes last, since QWizard works out its button states again on completeChanged and would
    // enable Back.
    wizard_->button(QWizard::BackButton)->setEnabled(false);
  }

  SetupWizard* wizard_;
  QLabel *status_, *notes_;
  QProgressBar* bar_;
  QPushButton* install_;
  bool done_ = false;
};

// Starts the installed programs. The page is built with the wizard, before anything is installed,
// so the button handlers read folder and prefix from the options when clicked, while the settings
// program is looked up once at construction.
class ConfigurePage : public QWizardPage {
 public:
  explicit ConfigurePage(SetupWizard* wizard) : wizard_(wizard) {
    setTitle("The Velmaric Screen Saver -- Configure");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        Text("The Velmaric Screen Saver is installed. Launch opens its "
             "configuration sheet, where you choose, edit and preview displays; "
             "Configure opens the screen saver settings of xscreensaver.",
             this));
    auto* row = new QHBoxLayout;
    auto* launch = new QPushButton("&Launch", this);
    launch->setObjectName("launch");
    auto* configure = new QPushButton("&Configure", this);
    configure->setObjectName("configure");
    auto* help = new QPushButton("&Help", this);
    help->setObjectName("help");
    row->addWidget(launch);
    row->addWidget(configure);
    row->addWidget(help);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    // xscreensaver's own settings program, beside xscreensaver.
    std::filesystem::path tool;
    const std::filesystem::path xs = FindXscreensaver().program;
    for (const char* name : {"xscreensaver-settings", "xscreensaver-demo"}) {
      std::error_code ec;
      // tool.empty() makes the first name found win, so xscreensaver-settings is preferred to
      // xscreensaver-demo. Without the test of xs, an empty path would make this look in the
      // current folder.
      if (!xs.empty() && tool.empty() && std::filesystem::exists(xs.parent_path() / name, ec))
        tool = xs.parent_path() / name;
    }
    configure->setEnabled(!tool.empty());
    connect(launch, &QPushButton::clicked, this, [this] {
      QProcess::startDetached(Q(wizard_->options().prefix / "bin" / "velmo"), {"/c"});
    });
    // tool is captured by value because the local variable is gone when the button is clicked.
    connect(configure, &QPushButton::clicked, this,
            [tool] { QProcess::startDetached(Q(tool), {}); });
    connect(help, &QPushButton::clicked, this, [this] {
      const InstallOptions& o = wizard_->options();
      QMessageBox::information(
          this, "Help",
          "Displays, pictures, palettes and warps: " + Q(o.installFolder) +
              "\nPrograms: " + Q(o.prefix / "bin") +
              "\nRun \"velmo --help\" for the command line; velmo-uninstall removes "
              "everything setup installed.");
    });
  }

 private:
  SetupWizard* wizard_;
};

}  // namespace

// facts_ and options_ are set before the body runs, because the page constructors read them
// through the wizard, and the options page may also change videoBits.
SetupWizard::SetupWizard(const SetupFacts& facts, const InstallOptions& defaults, QWidget* parent)
    : QWizard(parent), facts_(facts), options_(defaults) {
  setWindowTitle(Q(WizardCaption()));
  setWizardStyle(QWizard::ClassicStyle);
  // showError takes the text first, QMessageBox the caption first, hence the swap.
  showError = [this](const QString& text, const QString& caption) {
    QMessageBox::critical(this, caption, text);
  };
  // Pages follow one another by rising id, so the order of PageId is the order of the wizard.
  setPage(kDirectoryPage, new DirectoryPage(this));
  setPage(kOptionsPage, new OptionsPage(this));
  setPage(kSoundPage, new SoundPage(this));
  setPage(kProgressPage, new ProgressPage(this));
  setPage(kConfigurePage, new ConfigurePage(this));
  setButtonText(QWizard::CommitButton, "&Next >");
  connect(this, &QWizard::currentIdChanged, this, [this](int id) { UpdateButtons(id); });
  // Sets the Cancel button for the first page before the wizard is shown.
  UpdateButtons(kDirectoryPage);
  resize(560, 420);
}

void SetupWizard::UpdateButtons(int id) {
  // No Cancel on the options pages, while installing and at the end.
  setOption(QWizard::NoCancelButton, id != kDirectoryPage);
}

// The QApplication must exist before any widget and outlive them all; declared first, it is
// destroyed after the wizard.
int RunSetupWizard(int argc, char** argv) {
  QApplication app(argc, argv);
  const SetupFacts facts = GatherFacts(ProgramFolder());
  SetupWizard wizard(facts, DefaultOptions(facts));
  wizard.show();
  return app.exec();
}

}  // namespace velmo::setup
