// The palette designer pane: paints the grid from the plane's editor palette, turns mouse
// input into selections and calls the designer library for every button and slider.
#include "config/palette_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "config/sheet_model.h"
#include "raster/palette.h"

namespace velmo::config {

namespace {

// Shows a palette as a grid of cells and edits it through buttons, colour sliders and palette
// files. The grid and the page work on one designer object, which holds the selection, stencil and
// colours, so painting always reads its current state. Most buttons run a designer operation and
// then mark the model modified, reload the sliders and emit changed(). Copy To and Merge To only
// arm an operation, which the next left-button release in the grid completes. Signals are blocked
// wherever the code itself sets a control, so that showing a state is not taken for an edit.
const char kPaletteFilters[] = "Palettes (*.PAL *.pal);;All files (*)";

// The folder the palette dialogs start in: the one last confirmed.
QString& LastPaletteFolder() {
  // One folder for import and export alike, kept while the program runs and empty until a dialog
  // has been accepted.
  static QString folder;
  return folder;
}

QColor EntryColour(const PaletteDesigner& designer, int entry) {
  const DesignerState& s = designer.state();
  const LogicalPalette& editor = s.editor[s.currentPlane];
  // The editor palette may hold fewer entries than the grid asks for; those beyond its end show as
  // black.
  if (entry < static_cast<int>(editor.size()))
    return QColor(editor[entry].red, editor[entry].green, editor[entry].blue);
  return Qt::black;
}

// A small picture of a palette for the open dialog's preview.
QPixmap PaletteSwatch(const PlanePalette& palette) {
  QImage image(kGridColumns, kGridRows, QImage::Format_RGB32);
  // Cells past the last palette entry are not written below and stay black.
  image.fill(Qt::black);
  for (int i = 0; i < kPaletteEntries; ++i)
    image.setPixel(i % kGridColumns, i / kGridColumns,
                   qRgb(palette[i].red, palette[i].green, palette[i].blue));
  // One pixel per entry is enlarged to a block of 8 by 6; the default scaling does not smooth, so
  // the colours keep hard edges.
  return QPixmap::fromImage(image.scaled(kGridColumns * 8, kGridRows * 6));
}

}  // namespace

PaletteGrid::PaletteGrid(PaletteDesigner& designer, QWidget* parent)
    : QWidget(parent), designer_(designer) {
  setMinimumSize(16 * 16, 15 * 12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRect PaletteGrid::CellRect(int entry) const {
  const int column = entry % kGridColumns, row = entry / kGridColumns;
  // Multiplying before dividing spreads the leftover pixels and makes neighbours share an edge,
  // without gaps. With 16 columns in 100 pixels, the first four start at 0, 6, 12 and 18 and the
  // fifth at 25.
  const int x0 = column * width() / kGridColumns, x1 = (column + 1) * width() / kGridColumns;
  const int y0 = row * height() / kGridRows, y1 = (row + 1) * height() / kGridRows;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

int PaletteGrid::EntryAt(const QPoint& at) const {
  // A drag can report points outside the widget. The test also rejects every point when the width
  // or height is zero, before the divisions below.
  if (at.x() < 0 || at.y() < 0 || at.x() >= width() || at.y() >= height()) return -1;
  const int column = at.x() * kGridColumns / width(), row = at.y() * kGridRows / height();
  const int entry = row * kGridColumns + column;
  // The grid may have more cells than the palette has entries; the surplus ones count as a miss.
  return entry < kPaletteEntries ? entry : -1;
}

void PaletteGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const DesignerState& s = designer_.state();
  const int plane = s.currentPlane;
  for (int i = 0; i < kPaletteEntries; ++i) {
    const QRect cell = CellRect(i);
    painter.fillRect(cell, EntryColour(designer_, i));
    if (s.selection[plane].flag[i]) {
      // Drawn one pixel in, so the two-pixel pen stays inside the cell and is not painted over by
      // the next one. Selection and stencil marks are independent, and a cell can show both.
      painter.setPen(QPen(Qt::white, 2));
      painter.drawRect(cell.adjusted(1, 1, -1, -1));
    }
    if (s.stencil[plane].flag[i]) {
      // At least one pixel, so the stencil mark survives in cells narrower than three.
      const QRect middle(cell.x() + cell.width() / 3, cell.y() + cell.height() / 3,
                         std::max(1, cell.width() / 3), std::max(1, cell.height() / 3));
      painter.fillRect(middle, Qt::white);
    }
  }
}

void PaletteGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int entry = EntryAt(e->position().toPoint());
  if (entry < 0) return;
  if (e->modifiers() & Qt::ShiftModifier) {
    // The anchor stays put, so several Shift clicks all measure from the same entry: after a click
    // on 10, Shift clicks on 20 and 5 pass (10, 20) and then (10, 5). The ends are handed on
    // unsorted.
    designer_.SelectRange(anchor_, entry);
  } else if (e->modifiers() & Qt::ControlModifier) {
    const bool selected = designer_.state().selection[designer_.state().currentPlane].flag[entry];
    designer_.SetSelected(entry, !selected);
    // The next Shift click extends from the entry just toggled, even if it was toggled off.
    anchor_ = entry;
  } else {
    anchor_ = entry;
    designer_.SelectRange(entry, entry);
    // Only a plain click starts a drag; moving after a Shift or Ctrl click leaves the selection
    // alone.
    dragging_ = true;
  }
  update();
  emit selectionChanged();
}

void PaletteGrid::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const int entry = EntryAt(e->position().toPoint());
  // Leaving the grid during a drag keeps the last range reached.
  if (entry < 0) return;
  designer_.SelectRange(anchor_, entry);
  update();
  emit selectionChanged();
}

void PaletteGrid::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  dragging_ = false;
  // Sent after every left release, drag or not, since a Shift or Ctrl click may also pick the
  // destination of an armed operation.
  emit released();
}

PalettePage::PalettePage(SheetModel& model, QWidget* parent)
    : QWidget(parent), model_(model), designer_(model.ctx()) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* planeRow = new QHBoxLayout;
  planeRow->addWidget(new QLabel("Plane:", this));
  for (int p = 0; p < kPlaneCount; ++p) {
    planes_[p] = new QRadioButton(QString::number(p + 1), this);
    planeRow->addWidget(planes_[p]);
    connect(planes_[p], &QRadioButton::toggled, this, [this, p](bool on) {
      // Changing planes also fires toggled(false) on the button that loses its mark; only the
      // newly chosen one acts.
      if (!on) return;
      designer_.ChoosePlane(p);
      ShowSelection();
    });
  }
  {
    // Without the block, the handler would run ShowSelection before the grid and sliders exist.
    const QSignalBlocker block(planes_[0]);
    planes_[0]->setChecked(true);
  }
  planeRow->addStretch(1);
  left->addLayout(planeRow);
  grid_ = new PaletteGrid(designer_, this);
  left->addWidget(grid_, 1);
  armed_ = new QLabel(this);
  left->addWidget(armed_);
  layout->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* buttons = new QGridLayout;
  AddButton(buttons, 0, 0, "&Negative", [this] { designer_.Negative(); });
  AddButton(buttons, 0, 1, "&Smooth", [this] { designer_.Smooth(); });
  AddButton(buttons, 1, 0, "R&ough", [this] { designer_.Rough(); });
  AddButton(buttons, 1, 1, "S&hift", [this] { designer_.Shift(); });
  AddButton(buttons, 2, 0, "&Gradient", [this] { designer_.Gradient(); });
  AddButton(buttons, 2, 1, "&Reverse", [this] { designer_.Reverse(); });
  // Passes false because a click only arms the copy and changes no colour yet; Changed() follows
  // from the released handler below. Merge To works the same way.
  AddButton(
      buttons, 3, 0, "&Copy To",
      [this] {
        designer_.CopyTo();
        armed_->setText("Copy To: select the destination range.");
      },
      false);
  AddButton(
      buttons, 3, 1, "&Merge To",
      [this] {
        designer_.MergeTo();
        armed_->setText("Merge To: select the destination range.");
      },
      false);
  AddButton(buttons, 4, 0, "R&andom", [this] { designer_.Random(); });
  AddButton(buttons, 4, 1, "&Undo", [this] { designer_.Undo(); });
  AddButton(
      buttons, 5, 0, "S&tencil",
      [this] {
        // The clicked signal carries no modifiers, so Shift is read from the keyboard at that
        // moment unless leftShiftHeld supplies the answer.
        const bool shift =
            leftShiftHeld ? leftShiftHeld()
                          : (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
        designer_.Stencil(shift);
      },
      false);
  AddButton(
      buttons, 5, 1, "Un-Stenci&l", [this] { designer_.UnStencil(); }, false);
  AddButton(
      buttons, 6, 0, "&Import", [this] { Import(); }, false);
  AddButton(
      buttons, 6, 1, "&Export", [this] { Export(); }, false);
  right->addLayout(buttons);

  auto* maskRow = new QHBoxLayout;
  maskRow->addWidget(new QLabel("Mask:", this));
  const char* const maskNames[3] = {"Red", "Green", "Blue"};
  const char* const sliderNames[3] = {"R", "G", "B"};
  auto* sliderGrid = new QGridLayout;
  // The index doubles as the Channel value and as the place in the slider arrays, so the names
  // above must keep the order red, green, blue.
  for (int ch = 0; ch < 3; ++ch) {
    masks_[ch] = new QCheckBox(maskNames[ch], this);
    maskRow->addWidget(masks_[ch]);
    sliders_[ch] = new QSlider(Qt::Horizontal, this);
    sliders_[ch]->setRange(0, 255);
    // Gives a page step of 255 / 24 + 1 = 11.
    sliders_[ch]->setPageStep(255 / 24 + 1);
    values_[ch] = new QLabel("0", this);
    values_[ch]->setMinimumWidth(28);
    sliderGrid->addWidget(new QLabel(sliderNames[ch], this), ch, 0);
    sliderGrid->addWidget(sliders_[ch], ch, 1);
    sliderGrid->addWidget(values_[ch], ch, 2);
    connect(masks_[ch], &QCheckBox::toggled, this, [this, ch](bool on) {
      designer_.SetChannelMask(static_cast<Channel>(ch), on);
      // A masked channel cannot be moved by hand.
      sliders_[ch]->setEnabled(!on);
    });
    connect(sliders_[ch], &QSlider::valueChanged, this, [this] { SliderMoved(); });
    // A drag begins where the sliders stand when one is pressed.
    connect(sliders_[ch], &QSlider::sliderPressed, this,
            [this] { designer_.MoveSliders(last_[kRed], last_[kGreen], last_[kBlue]); });
    connect(sliders_[ch], &QSlider::sliderReleased, this, [this] { designer_.EndSliderDrag(); });
  }
  right->addLayout(maskRow);
  right->addLayout(sliderGrid);
  right->addStretch(1);
  layout->addLayout(right);

  connect(grid_, &PaletteGrid::selectionChanged, this, &PalettePage::ShowSelection);
  connect(grid_, &PaletteGrid::released, this, [this] {
    // Ordinary selecting also ends in a release. Without this test each click would mark the model
    // as modified.
    if (designer_.state().pending == DesignerState::Pending::kNone) return;
    designer_.MouseReleased();
    armed_->clear();
    Changed();
  });
}

void PalettePage::AddButton(QGridLayout* grid, int row, int column, const QString& caption,
                            std::function<void()> operation, bool changesPalette) {
  auto* button = new QPushButton(caption, this);
  grid->addWidget(button, row, column);
  buttons_.push_back(button);
  // The operation is captured by value, since the connection outlives this call. Operations that
  // leave the palette alone just repaint the grid, which keeps the model unmodified.
  connect(button, &QPushButton::clicked, this, [this, operation, changesPalette] {
    operation();
    if (changesPalette)
      Changed();
    else
      grid_->update();
  });
}

QPushButton* PalettePage::button(const QString& caption) const {
  // Compares the whole caption including its ampersand, so "&Undo" finds a button and "Undo" gives
  // null.
  for (QPushButton* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

void PalettePage::Open() {
  designer_.Open();
  // The designer has already settled on its plane, so the button must only show it and not choose
  // it again. The button that loses its mark is not blocked, but its handler ignores being
  // switched off.
  const QSignalBlocker block(planes_[designer_.state().currentPlane]);
  planes_[designer_.state().currentPlane]->setChecked(true);
  ShowSelection();
}

void PalettePage::Changed() {
  model_.MarkModified();
  ShowSelection();
  emit changed();
}

// The sliders show the first selected entry's colour.
void PalettePage::ShowSelection() {
  const DesignerState& s = designer_.state();
  const int first = FirstSelected(s.selection[s.currentPlane]);
  // With nothing selected the sliders keep their values. During a slider drag they are left alone
  // too, so that they do not jump under the user's hand.
  if (first >= 0 && !designer_.state().sliderDrag) {
    const PaletteEntry& e = designer_.display()[first];
    const int value[3] = {e.red, e.green, e.blue};
    for (int ch = 0; ch < 3; ++ch) {
      // Otherwise setValue would reach SliderMoved and turn a mere selection into an edit of its
      // colours.
      const QSignalBlocker block(sliders_[ch]);
      sliders_[ch]->setValue(value[ch]);
      values_[ch]->setText(QString::number(value[ch]));
      last_[ch] = value[ch];
    }
  }
  grid_->update();
}

void PalettePage::SliderMoved() {
  for (int ch = 0; ch < 3; ++ch) values_[ch]->setText(QString::number(sliders_[ch]->value()));
  // All three positions are passed on even though one slider moved.
  designer_.MoveSliders(sliders_[kRed]->value(), sliders_[kGreen]->value(),
                        sliders_[kBlue]->value());
  // A key or page step is a drag of one movement.
  const bool dragging =
      sliders_[0]->isSliderDown() || sliders_[1]->isSliderDown() || sliders_[2]->isSliderDown();
  // Keyboard steps send no sliderReleased, so the drag has to be ended here.
  if (!dragging) designer_.EndSliderDrag();
  // Changed() is not used because it would run ShowSelection, which may set the sliders back to
  // the first selected entry's colour.
  model_.MarkModified();
  grid_->update();
  emit changed();
}

void PalettePage::Import() {
  // The argument tells a replacement chooser whether to save (true) or open (false). An empty name
  // means the user cancelled.
  const QString file = chooseFile ? chooseFile(false) : ChooseImport();
  if (file.isEmpty()) return;
  // Zero means the import failed: it beeps and returns before the model is marked modified.
  if (designer_.Import(file.toLocal8Bit().constData()) == 0) {
    QApplication::beep();
    return;
  }
  Changed();
}

void PalettePage::Export() {
  const QString file = chooseFile ? chooseFile(true) : ChooseExport();
  if (file.isEmpty()) return;
  // Exporting leaves the model's modified state as it is.
  designer_.Export(file.toLocal8Bit().constData());
}

QString PalettePage::ChooseImport() {
  QFileDialog dialog(this, "Open Palette", LastPaletteFolder(), kPaletteFilters);
  // The preview is inserted into the dialog's own layout, which a native dialog does not offer.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto* preview = new QWidget(&dialog);
  auto* previewLayout = new QVBoxLayout(preview);
  auto* swatch = new QLabel(preview);
  auto* name = new QLabel(preview);
  swatch->setFixedSize(kGridColumns * 8, kGridRows * 6);
  previewLayout->addWidget(swatch);
  previewLayout->addWidget(name);
  previewLayout->addStretch(1);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
  connect(&dialog, &QFileDialog::currentChanged, preview, [swatch, name](const QString& path) {
    // Cleared first, so a folder or an unreadable palette does not leave the previous file's
    // picture standing.
    swatch->clear();
    const QFileInfo info(path);
    if (!info.isFile()) {
      name->clear();
      return;
    }
    PlanePalette palette{};
    if (ReadPaletteFile(nullptr, palette, path.toLocal8Bit().constData(), kPaletteFileSignature)) {
      name->setText(info.fileName());
      swatch->setPixmap(PaletteSwatch(palette));
    } else {
      name->setText(
          QString::asprintf("Invalid Palette: %s", info.fileName().toLocal8Bit().constData()));
    }
  });
  // Cancelling returns an empty name and leaves the remembered folder as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  LastPaletteFolder() = dialog.directory().absolutePath();
  return dialog.selectedFiles().front();
}

QString PalettePage::ChooseExport() {
  QString folder = LastPaletteFolder();
  // Used until some dialog has been accepted; the fallback itself is not remembered.
  if (folder.isEmpty()) folder = QString::fromLocal8Bit(model_.ctx().folders.palette);
  const QString file =
      QFileDialog::getSaveFileName(this, "Save Palette", folder + "/Scratch.PAL", kPaletteFilters);
  if (!file.isEmpty()) LastPaletteFolder() = QFileInfo(file).absolutePath();
  return file;
}

}  // namespace velmo::config
