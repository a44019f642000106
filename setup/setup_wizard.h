// The five-page setup wizard: folder, install options, sound options, installing, and the
// last page that starts the configuration sheet.
#pragma once

#include <QWizard>
#include <functional>

#include "setup/installer.h"

namespace velmo::setup {

class SetupWizard : public QWizard {
 public:
  enum PageId { kDirectoryPage, kOptionsPage, kSoundPage, kProgressPage, kConfigurePage };

  SetupWizard(const SetupFacts& facts, const InstallOptions& defaults, QWidget* parent = nullptr);

  // How a stopping message is shown (a message box with a stop icon); tests replace it.
  std::function<void(const QString& text, const QString& caption)> showError;

  InstallOptions& options() { return options_; }
  const SetupFacts& facts() const { return facts_; }

 private:
  void UpdateButtons(int id);

  SetupFacts facts_;
  InstallOptions options_;
};

// Runs the wizard as a program of its own; the exit status.
int RunSetupWizard(int argc, char** argv);

}  // namespace velmo::setup
