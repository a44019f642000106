// The palette designer pane of the Edit Displays page: the grid of the current plane's
// display palette (16 columns, 15 rows), its selection by click, shift-click and drag, the
// plane choice, the channel masks, the operation buttons, the R/G/B sliders and Import and
// Export of palette files. Every operation is the designer library's; the pane only paints
// the result and tells the page that the display changed.
#pragma once

#include <QWidget>
#include <functional>

#include "raster/palette_designer.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace velmo::config {

class SheetModel;

constexpr int kGridColumns = 16;
constexpr int kGridRows = 15;

// The 236 cells; selected cells framed white, stencilled cells with a white square in their
// middle third.
class PaletteGrid : public QWidget {
  Q_OBJECT
 public:
  PaletteGrid(PaletteDesigner& designer, QWidget* parent = nullptr);
  // The entry under a point of the widget, or -1.
  int EntryAt(const QPoint& at) const;
  QRect CellRect(int entry) const;
  QSize sizeHint() const override { return {16 * 22, 15 * 18}; }

 signals:
  void selectionChanged();
  void released();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  PaletteDesigner& designer_;
  int anchor_ = 0;
  bool dragging_ = false;
};

class PalettePage : public QWidget {
  Q_OBJECT
 public:
  PalettePage(SheetModel& model, QWidget* parent = nullptr);

  // Opening the pane (first time: only entry 0 selected, no stencil).
  void Open();
  PaletteDesigner& designer() { return designer_; }
  PaletteGrid* grid() const { return grid_; }
  QPushButton* button(const QString& caption) const;
  QRadioButton* planeButton(int plane) const { return planes_[plane]; }
  QCheckBox* maskBox(Channel channel) const { return masks_[channel]; }
  QSlider* slider(Channel channel) const { return sliders_[channel]; }

  // The palette file chooser of Import (save false) and Export (save true); tests replace it.
  std::function<QString(bool save)> chooseFile;
  // Whether the left Shift key is held at a Stencil press; tests replace it.
  std::function<bool()> leftShiftHeld;

 signals:
  // The display palette changed (the display is then modified).
  void changed();

 private:
  void AddButton(QGridLayout* grid, int row, int column, const QString& caption,
                 std::function<void()> operation, bool changesPalette = true);
  void Changed();
  void ShowSelection();
  void SliderMoved();
  void Import();
  void Export();
  QString ChooseImport();
  QString ChooseExport();

  SheetModel& model_;
  PaletteDesigner designer_;
  PaletteGrid* grid_;
  QRadioButton* planes_[kPlaneCount];
  QCheckBox* masks_[3];
  QSlider* sliders_[3];
  QLabel* values_[3];
  int last_[3] = {0, 0, 0};  // the slider positions before the latest movement
  QLabel* armed_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace velmo::config
