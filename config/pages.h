// The pages of the configuration sheet, in their order: Choose Display, Edit Displays,
// Auxiliary Settings, Sound and Video Mode. Each page works on the sheet's model and tells
// the sheet what it changed through signals.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "engine/module_record.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmo::config {

class SheetModel;
class QuickPreview;
class ControlEditor;
class InteractivePreview;
class PalettePage;
class SequencePage;

// Fills a display combo box from the model's lists, the current display selected.
void FillDisplayCombo(QComboBox* combo, const SheetModel& model);

class ChoosePage : public QWidget {
  Q_OBJECT
 public:
  ChoosePage(SheetModel& model, QWidget* parent = nullptr);
  void Refresh();
  QComboBox* combo() const { return combo_; }
  QCheckBox* quickPreviewBox() const { return quickPreview_; }
  QuickPreview* preview() const { return preview_; }
  QPushButton* randomButton() const { return random_; }
  QLabel* statusText() const { return status_; }

 signals:
  void displayChanged();
  void testRequested(ModuleRecord* module);

 private:
  void Choose(int index);
  SheetModel& model_;
  QComboBox* combo_;
  QLabel* status_;
  QLabel* syncIcon_;
  QLabel* syncText_;
  QPushButton* random_;
  QCheckBox* quickPreview_;
  QuickPreview* preview_;
};

class EditPage : public QWidget {
  Q_OBJECT
 public:
  EditPage(SheetModel& model, QWidget* parent = nullptr);
  ~EditPage() override;
  void Refresh();
  // Rebuilds the tree of the current display.
  void RebuildTree();
  // The menu of the tree ("Menu..." and a right click).
  QMenu* BuildMenu(QWidget* parent);
  void SelectModule(ModuleRecord* record);
  // Saves with the name box, or as a file.
  void Save();
  void SaveAs(const QString& path);
  void ToggleInteractive();

  QComboBox* combo() const { return combo_; }
  QTreeWidget* tree() const { return tree_; }
  ControlEditor* editor() const { return editor_; }
  QCheckBox* clearBox() const { return clear_; }
  QLineEdit* nameBox() const { return name_; }
  InteractivePreview* interactive() const { return interactive_; }
  PalettePage* designer() const { return designer_; }
  SequencePage* sequencer() const { return sequencer_; }

  // The file chooser of the menu's import and of Save As; tests replace it.
  std::function<QStringList(bool many)> chooseFiles;

 signals:
  void displayChanged();
  void displayEdited();
  void testRequested(ModuleRecord* module);

 private:
  void Choose(int index);
  void ItemChosen(QTreeWidgetItem* item);
  void Edited();
  void Import();
  void AddType(ModuleType type);

  SheetModel& model_;
  QComboBox* combo_;
  QTreeWidget* tree_;
  QStackedWidget* panes_;
  QLabel* rootInfo_;
  QLabel* paletteInfo_;
  QLabel* moduleInfo_;
  QLabel* laterInfo_;
  ControlEditor* editor_;
  PalettePage* designer_;
  SequencePage* sequencer_;
  QCheckBox* clear_;
  QLineEdit* name_;
  QPushButton* interactiveButton_;
  InteractivePreview* interactive_ = nullptr;
};

class AuxiliaryPage : public QWidget {
  Q_OBJECT
 public:
  AuxiliaryPage(SheetModel& model, QWidget* parent = nullptr);
  // The slider and edit box of a setting by its label text.
  QSlider* slider(const QString& label) const;
  QLineEdit* edit(const QString& label) const;
  QLabel* suggestText() const { return suggest_; }

 signals:
  void settingsChanged();

 private:
  void AddSlider(const QString& label, const QString& unit, int min, int max, int initial,
                 std::function<void(int)> set, bool withEdit = true);
  void Store();
  SheetModel& model_;
  class QGridLayout* grid_;
  int nextRow_ = 0;
  QLabel* suggest_ = nullptr;
  QLabel* swatch_ = nullptr;
  std::vector<std::pair<QString, std::pair<QSlider*, QLineEdit*>>> rows_;
};

// A page whose controls come with a later version: its title and a note.
class LaterPage : public QWidget {
  Q_OBJECT
 public:
  explicit LaterPage(const QString& what, QWidget* parent = nullptr);
};

}  // namespace velmo::config
