// Help topics opened in the user's browser through xdg-open.
#include "config/help.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "config/sheet_model.h"
#include "platform/program_files.h"

namespace velmo::config {

namespace {

// Finds the HTML page of a help topic on disk and hands it to xdg-open. The topic gives a file
// name, which is looked for in two folders derived from the program's own folder. A topic without
// a page falls back to the index, and if that is absent too or the launch fails, the user is asked
// about the web page.
QStringList HelpFolders() {
  const QString program = QString::fromStdString(ProgramFolder().string());
  if (program.isEmpty()) return {};
  // Order matters: a page beside the program hides the same page in share.
  return {program + "/help", program + "/../share/velmo/help"};
}

}  // namespace

QString HelpFileName(HelpTopic topic) {
  switch (topic) {
    case HelpTopic::ChooseDisplay:
      return "choose-display.html";
    case HelpTopic::EditDisplays:
      return "edit-displays.html";
    case HelpTopic::Modules:
      return "modules.html";
    case HelpTopic::PaletteStandard:
      return "palette-standard.html";
    case HelpTopic::PaletteCustom:
      return "palette-custom.html";
    case HelpTopic::CreateDisplay:
      return "create-display.html";
    case HelpTopic::AuxiliarySettings:
      return "auxiliary-settings.html";
    case HelpTopic::Sound:
      return "sound.html";
    case HelpTopic::VideoMode:
      return "video-mode.html";
    case HelpTopic::Index:
      // Index and values outside the enum share the return below.
      break;
  }
  return "index.html";
}

QString HelpPagePath(HelpTopic topic) {
  for (const QString& folder : HelpFolders()) {
    const QString page = folder + "/" + HelpFileName(topic);
    if (QFileInfo::exists(page)) return QDir::cleanPath(page);
  }
  return {};
}

void OpenHelp(const SheetModel& model, HelpTopic topic) {
  QString page = HelpPagePath(topic);
  if (page.isEmpty()) page = HelpPagePath(HelpTopic::Index);
  // Success means only that xdg-open was started, not that a page appeared.
  if (!page.isEmpty() && QProcess::startDetached("xdg-open", {page})) return;
  // Without pages or without xdg-open: the page on how to get a working xdg-open.
  if (model.Ask("HTML Help not installed!",
                "Would you like to visit our web site for more information on how to get HTML "
                "help?",
                QuestionIcon::Question))
    QProcess::startDetached("xdg-open", {"https://www.freedesktop.org/wiki/Software/xdg-utils/"});
}

}  // namespace velmo::config
