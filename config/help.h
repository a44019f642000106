// Help topics: HTML pages of our own, shipped beside the program ("help") or installed in
// share/velmo/help, opened with xdg-open.
#pragma once

#include <QString>
#include <QWidget>

namespace velmo::config {

enum class HelpTopic {
  Index,
  ChooseDisplay,
  EditDisplays,
  Modules,
  PaletteStandard,
  PaletteCustom,
  CreateDisplay,
  AuxiliarySettings,
  Sound,
  VideoMode,
};

// The page's file name ("choose-display.html" ...).
QString HelpFileName(HelpTopic topic);
// The full path of the page, empty when no help folder is found.
QString HelpPagePath(HelpTopic topic);
class SheetModel;
// Opens the topic; when it cannot be opened asks whether to read about getting help.
void OpenHelp(const SheetModel& model, HelpTopic topic);

}  // namespace velmo::config
