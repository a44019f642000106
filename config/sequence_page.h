// The sequence editor pane of the Edit Displays page, shown for a sequencer display's
// Sequencer module: the available displays, the selected rows ("Display Name", "Sec",
// "Clr"), the buttons that add, remove and move rows, "Play in order", the quick preview of
// the chosen row and the test run. Every change rebuilds the sequence and marks the display
// modified.
#pragma once

#include <QWidget>

class QCheckBox;
class QVBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace velmo::config {

class SheetModel;
class QuickPreview;

class SequencePage : public QWidget {
  Q_OBJECT
 public:
  SequencePage(SheetModel& model, QWidget* parent = nullptr);

  // Opening the pane: the available displays and the rows of the current sequence.
  void Open();
  // Rebuilds the sequence from the rows (also when the pane closes).
  void Rebuild();

  QListWidget* available() const { return available_; }
  QTreeWidget* selected() const { return selected_; }
  QLineEdit* secondsBox() const { return seconds_; }
  QCheckBox* clearBox() const { return clearFirst_; }
  QCheckBox* orderedBox() const { return ordered_; }
  QCheckBox* quickPreviewBox() const { return quickPreview_; }
  QuickPreview* preview() const { return preview_; }
  QPushButton* button(const QString& caption) const;

 signals:
  void changed();
  void testRequested();

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  QPushButton* AddButton(QVBoxLayout* column, const QString& caption);
  void Append(const QString& name);
  void AddChosen();
  void AddAll();
  void RemoveChosen();
  void RemoveAll();
  void Move(int delta);
  void Changed();

  SheetModel& model_;
  QListWidget* available_;
  QTreeWidget* selected_;
  QLineEdit* seconds_;
  QCheckBox* clearFirst_;
  QCheckBox* ordered_;
  QCheckBox* quickPreview_;
  QuickPreview* preview_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace velmo::config
