// The control editor of one module: a row of widgets per defined control, built from the
// module's control table, ten rows a page; the plane choice, the file fields and the Reset,
// Test and Help buttons. Every change goes straight into the module record.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <array>

#include "engine/module_record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QGridLayout;

namespace velmo::config {

class SheetModel;

constexpr int kRowsPerPage = 10;

// Page step of a slider over min..max.
inline int SliderPageStep(int32_t min, int32_t max) {
  return (max - min) / 24 + 1;
}
// Number of editor pages of a module: highest defined slot / 10 + 1 (1 with no control).
int EditorPageCount(const ModuleRecord& record);
// The group box title of a module's editor.
QString EditorTitle(const ModuleRecord& record);

class ControlEditor : public QWidget {
  Q_OBJECT
 public:
  explicit ControlEditor(SheetModel& model, QWidget* parent = nullptr);

  // Builds the rows for `record` (null: empty editor) on its remembered page.
  void ShowModule(ModuleRecord* record);
  ModuleRecord* module() const { return record_; }
  void ShowPage(int page);

  // The widgets of one control slot (null when the slot is not defined).
  struct Row {
    QWidget* line = nullptr;  // holds the widgets below
    QLabel* name = nullptr;
    QComboBox* source = nullptr;
    QSlider* value = nullptr;
    QLineEdit* valueEdit = nullptr;
    QSlider* lo = nullptr;
    QLineEdit* loEdit = nullptr;
    QSlider* hi = nullptr;
    QLineEdit* hiEdit = nullptr;
    QSpinBox* rate = nullptr;
  };
  const Row& row(int slot) const { return rows_[slot]; }
  QSpinBox* pageSpinner() const { return pageSpin_; }
  QLabel* pageLabel() const { return pageLabel_; }
  QGroupBox* group() const { return group_; }
  QPushButton* testButton() const { return testButton_; }
  QPushButton* resetButton() const { return resetButton_; }
  QRadioButton* planeButton(int plane) const { return planeButtons_[plane]; }
  QLineEdit* fileEdit() const { return fileEdit_; }
  QLineEdit* alphaEdit() const { return alphaEdit_; }

  void Reset();

 signals:
  // A control, plane or path of the module changed.
  void changed();
  void testModuleRequested(ModuleRecord* record);
  void testAllRequested();
  void helpRequested();

 private:
  void ClearRows();
  void BuildRow(int slot);
  void ShowControl(int slot);
  void SliderMoved(int slot, QSlider* which);
  void EditFinished(int slot, QLineEdit* edit);
  void SourceChosen(int slot);
  void RateChanged(int slot, int rate);
  void UpdateFileFields();
  void Browse(char* path, const char* folder, const QString& filter);
  void Changed();

  SheetModel& model_;
  ModuleRecord* record_ = nullptr;
  bool updating_ = false;
  std::array<Row, kControlSlotCount> rows_{};
  QGroupBox* group_;
  QGridLayout* grid_;
  QSpinBox* pageSpin_;
  QLabel* pageLabel_;
  QPushButton* testButton_;
  QPushButton* resetButton_;
  QPushButton* testAllButton_;
  QPushButton* helpButton_;
  std::array<QRadioButton*, 3> planeButtons_{};
  QWidget* planeBox_;
  QWidget* fileRow_;
  QLabel* fileLabel_;
  QLineEdit* fileEdit_;
  QWidget* alphaRow_;
  QLineEdit* alphaEdit_;
  QLabel* formatsLabel_;
};

}  // namespace velmo::config
