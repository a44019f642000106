// The configuration sheet: five pages, OK and Cancel, the caption with the version, and the
// test runs the pages ask for.
#pragma once

#include <QDialog>

#include "config/preview_process.h"
#include "engine/module_record.h"

class QTabWidget;

namespace velmo::config {

class SheetModel;
class ChoosePage;
class EditPage;
class AuxiliaryPage;
class SoundPage;
class VideoModePage;

// The page titles, in order.
extern const char* const kPageTitles[5];

class PropertySheet : public QDialog {
  Q_OBJECT
 public:
  explicit PropertySheet(SheetModel& model, QWidget* parent = nullptr);
  ~PropertySheet() override;

  QTabWidget* tabs() const { return tabs_; }
  ChoosePage* choosePage() const { return choose_; }
  EditPage* editPage() const { return edit_; }
  AuxiliaryPage* auxiliaryPage() const { return auxiliary_; }
  SoundPage* soundPage() const { return sound_; }
  VideoModePage* videoPage() const { return video_; }
  SaverChild& testChild() { return testChild_; }

  // A test run of the whole display (null) or of one module.
  void StartTestRun(ModuleRecord* module);

 public slots:
  // OK: the Sound page's settings are stored with the others.
  void accept() override;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void EndTestRun();
  void RefreshPages();

  SheetModel& model_;
  QTabWidget* tabs_;
  ChoosePage* choose_;
  EditPage* edit_;
  AuxiliaryPage* auxiliary_;
  SoundPage* sound_;
  VideoModePage* video_;
  int currentPage_ = 0;
  SaverChild testChild_;
};

}  // namespace velmo::config
