// The Edit Displays panes of the palette designer and the sequence editor, and the Sound and
// Video Mode pages, driven through their widgets on the offscreen platform. Designer buttons
// are compared with the designer library run on the same palette and state.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/pages.h"
#include "config/palette_page.h"
#include "config/property_sheet.h"
#include "config/sequence_page.h"
#include "config/sheet_model.h"
#include "config/sound_page.h"
#include "config/video_page.h"
#include "displays/display_file.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"
#include "soundapps/sound_apps.h"
#include "support/test_env.h"

using namespace velmo;
using namespace velmo::config;

namespace {

// Static initialisation runs this lambda before QTEST_MAIN creates the application, so Qt and each
// child process started later inherit an environment without these variables. The bool exists only
// to give the lambda something to initialise.
const bool kNoDisplay = [] {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return true;
}();

// The member order matters. Members are destroyed in reverse, so the sheet goes before the model
// it refers to, and the isolated environment goes last, after everything that was opened inside
// it.
struct Fixture {
  test::IsolatedEnv env;
  std::unique_ptr<SheetModel> model;
  std::unique_ptr<PropertySheet> sheet;

  Fixture() {
    SheetOptions options;
    options.programPath = VELMO_BINARY;
    // Questions are answered yes at once and messages are dropped, so Save over an existing
    // display goes ahead without a box waiting for a click.
    options.ask = [](const std::string&, const std::string&, QuestionIcon) { return true; };
    options.tell = [](const std::string&, const std::string&) {};
    model = std::make_unique<SheetModel>(options);
    std::string error;
    // A constructor cannot fail a Qt test usefully: QVERIFY would just return and leave `sheet`
    // null for the caller. qFatal ends the run with the reason instead.
    if (!model->Open(&error)) qFatal("sheet did not open: %s", error.c_str());
    // Switched off in memory before the sheet is built, so choosing displays in these tests does
    // not go through the quick preview.
    model->ctx().settings.preview = 0;
    sheet = std::make_unique<PropertySheet>(*model);
    // The tests ask isVisible(), which is false for every child of a window that has not been
    // shown.
    sheet->show();
  }
  Context& ctx() { return model->ctx(); }
  EditPage* edit() { return sheet->editPage(); }
  // Selects the first tree item with exactly this text. If there is none, QVERIFY records the
  // failure and the current item stays as it was.
  void ChooseTreeItem(const QString& text) {
    // The Edit Displays tab has to be current first, or its panes stay hidden. The search is
    // recursive because items such as "Custom" sit below the top-level one, where a plain
    // findItems does not look.
    sheet->tabs()->setCurrentIndex(1);
    const auto items = edit()->tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!items.isEmpty());
    edit()->tree()->setCurrentItem(items.front());
  }
  PalettePage* OpenDesigner() {
    ChooseTreeItem("Custom");
    return edit()->designer();
  }
};

QPoint CellCentre(PaletteGrid* grid, int entry) {
  return grid->CellRect(entry).center();
}

// Selects the entries `from` to `to`, both included, as a user would; equal arguments select one
// entry. The move event is built by hand so that it carries the left button as held while naming
// no button of its own. sendEvent delivers it synchronously, so the grid has handled it before the
// release arrives.
void Drag(PaletteGrid* grid, int from, int to) {
  QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(grid, from));
  QMouseEvent move(QEvent::MouseMove, CellCentre(grid, to), grid->mapToGlobal(CellCentre(grid, to)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(grid, to));
}

// A file that cannot be opened gives an empty vector, so two missing files compare equal. Callers
// should check the size as well.
std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The display files end their lines with CR LF and getline removes only the LF: "1A=30 0\r"
    // becomes "1A=30 0". Empty lines are kept here and dropped by Section.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines of one section, without its header.
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : lines) {
    // A header is bracketed at both ends and holds no '='. Without the last test an entry such as
    // "[a]=[b]" would pass for a header and end the section early.
    if (!line.empty() && line.front() == '[' && line.back() == ']' &&
        line.find('=') == std::string::npos) {
      in = line == "[" + name + "]";
      // Any header sets `in` afresh, so the section ends at the next one, and a section that
      // appears twice has its lines joined.
      continue;
    }
    if (in && !line.empty()) out.push_back(line);
  }
  return out;
}

// Reads the registry store, not ctx.settings, so a test can tell a stored value from one that has
// only changed in memory. The call's result is ignored and `v` starts at 0, so 0 can stand for a
// missing setting as well as a stored zero.
int32_t StoredDword(Context& ctx, const char* name) {
  uint32_t v = 0;
  ReadDwordSetting(ctx, name, &v);
  return static_cast<int32_t>(v);
}

// Writes the version value that makes the Sound page offer its synchronisation controls. Call it
// before the page is made current; soundPageWithoutAnalyserOffersNoSync shows the same page
// without it.
void RegisterCompatibleAnalyser(Context& ctx) {
  const uint32_t version = 14;
  ctx.registry.store.SetValue(RegistryRoot::CurrentUser, kAnalyserKey, "StructVer", kRegDword,
                              &version, 4, true);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for its namesake. Every test builds its own Fixture, so none depends on what an earlier one left
// behind.
class ConfigPagesTest : public QObject {
  Q_OBJECT
 private slots:
  // `operation` is the case number in the switch of the test below, so the two must be changed
  // together. The captions keep their '&' because button() is asked for the full caption.
  void designerButtonsChangeWhatTheLibraryChanges_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("operation");
    QTest::newRow("Negative") << "&Negative" << 0;
    QTest::newRow("Smooth") << "&Smooth" << 1;
    QTest::newRow("Shift") << "S&hift" << 2;
    QTest::newRow("Gradient") << "&Gradient" << 3;
    QTest::newRow("Reverse") << "&Reverse" << 4;
  }
  void designerButtonsChangeWhatTheLibraryChanges() {
    QFETCH(QString, caption);
    QFETCH(int, operation);
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    PaletteGrid* grid = page->grid();
    // Stencil 20..22, mask green, then select 10..40.
    Drag(grid, 20, 22);
    // Replaces the keyboard query, so the Stencil click takes the same path whatever keys are held
    // on the machine running the test.
    page->leftShiftHeld = [] { return false; };
    QTest::mouseClick(page->button("S&tencil"), Qt::LeftButton);
    // click() is used instead of setChecked so that the box also emits its clicked signal, as it
    // does for a user. Masking a channel disables that channel's slider.
    page->maskBox(kGreen)->click();
    QVERIFY(!page->slider(kGreen)->isEnabled());
    Drag(grid, 10, 40);
    QCOMPARE(FirstSelected(page->designer().state().selection[0]), 10);
    QCOMPARE(LastSelected(page->designer().state().selection[0]), 40);
    // Selecting, setting a stencil and masking change only the designer's state, not the palette,
    // so the display must not count as modified yet.
    QVERIFY(!f.model->modified());

    // Both snapshots are copies taken before the click. The library run needs the same palette,
    // selection, stencil and mask that the button started from.
    const PlanePalette before = page->designer().display();
    const DesignerState stateBefore = page->designer().state();
    QTest::mouseClick(page->button(caption), Qt::LeftButton);
    const PlanePalette after = page->designer().display();
    QVERIFY(after != before);
    QVERIFY(f.model->modified());

    // The library on the same palette and state.
    f.ctx().palette.planes[0].display = before;
    PaletteDesigner library(f.ctx());
    library.state() = stateBefore;
    switch (operation) {
      case 0:
        library.Negative();
        break;
      case 1:
        library.Smooth();
        break;
      case 2:
        library.Shift();
        break;
      case 3:
        library.Gradient();
        break;
      case 4:
        library.Reverse();
        break;
    }
    QVERIFY(library.display() == after);
    // Green is masked, so it must be unchanged in every entry. The comparison above cannot show
    // this, since the page and the library would agree even if both changed it.
    for (int i = 0; i < kPaletteEntries; ++i) QCOMPARE(after[i].green, before[i].green);

    // Puts the page's own result back after the library has used the plane, so that Undo starts
    // from the palette its click had left.
    f.ctx().palette.planes[0].display = after;
    QTest::mouseClick(page->button("&Undo"), Qt::LeftButton);
    QVERIFY(page->designer().display() == before);
  }

  void gridShowsThePaletteWithTheSelection() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    PaletteGrid* grid = page->grid();
    Drag(grid, 3, 5);
    const QImage image = grid->grab().toImage();
    for (int entry : {0, 3, 100, 235}) {
      const QRect cell = grid->CellRect(entry);
      // A quarter of the way into the cell keeps clear of the selection frame, so entry 3, which
      // is selected, must show its palette colour here just like the others.
      const QColor shown =
          image.pixelColor(cell.x() + cell.width() / 4, cell.y() + cell.height() / 4);
      const PaletteEntry& e = page->designer().display()[entry];
      QCOMPARE(shown, QColor(e.red, e.green, e.blue));
    }
    // A selected cell is framed white, an unselected one not.
    const QRect selected = grid->CellRect(4), plain = grid->CellRect(50);
    // One pixel in from the left edge, at mid-height, is where the frame runs. Entry 4 lies inside
    // the selection 3..5; entry 50 is sampled at the same spot and must show its own colour.
    QCOMPARE(image.pixelColor(selected.x() + 1, selected.center().y()), QColor(Qt::white));
    const PaletteEntry& e = page->designer().display()[50];
    QCOMPARE(image.pixelColor(plain.x() + 1, plain.center().y()), QColor(e.red, e.green, e.blue));
  }

  // Copy To works in steps that must keep this order: select the source, press the button, switch
  // to the destination plane, then drag over the target entries. Pressing the button changes no
  // colours by itself.
  void copyToRunsOnTheDestinationPlane() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    PaletteGrid* grid = page->grid();
    Drag(grid, 0, 9);
    QTest::mouseClick(page->button("&Copy To"), Qt::LeftButton);
    const PlanePalette source = page->designer().state().undo[0];
    QVERIFY(source == f.ctx().palette.planes[0].display);
    page->planeButton(1)->click();
    QCOMPARE(page->designer().state().currentPlane, 1);
    // A copy, because `destination` below is a reference to the same plane and shows the palette
    // after the drag.
    const PlanePalette destinationBefore = f.ctx().palette.planes[1].display;
    Drag(grid, 100, 119);  // the release runs the copy, 10 entries resampled onto 20
    const PlanePalette& destination = f.ctx().palette.planes[1].display;
    for (int i = 0; i < kPaletteEntries; ++i) {
      // Twenty target entries share ten source entries, so each source entry fills two: 100 and
      // 101 take source[0], 110 takes source[5] and 119 takes source[9]. Entries outside 100..119
      // must keep their old colour.
      const PaletteEntry want = i >= 100 && i <= 119 ? source[(i - 100) / 2] : destinationBefore[i];
      QCOMPARE(destination[i].red, want.red);
      QCOMPARE(destination[i].green, want.green);
      QCOMPARE(destination[i].blue, want.blue);
    }
    QVERIFY(f.ctx().palette.planes[0].display == source);
    QVERIFY(f.model->modified());
    // The grid now paints plane 2's palette.
    const QImage image = grid->grab().toImage();
    const QRect cell = grid->CellRect(110);
    QCOMPARE(image.pixelColor(cell.x() + cell.width() / 4, cell.y() + cell.height() / 4),
             QColor(destination[110].red, destination[110].green, destination[110].blue));
  }

  void exportThenImportGivesTheSameFile() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    const std::filesystem::path first = f.env.root() / "first.PAL";
    const std::filesystem::path second = f.env.root() / "second.PAL";
    std::filesystem::path next = first;
    // `next` is captured by reference, so assigning to it later redirects the following Export or
    // Import without installing a new callback.
    page->chooseFile = [&](bool) { return QString::fromStdString(next.string()); };
    QTest::mouseClick(page->button("&Export"), Qt::LeftButton);
    const PlanePalette exported = page->designer().display();
    // Changing the palette between Export and Import gives the import something to restore;
    // otherwise it would pass without reading anything.
    Drag(page->grid(), 0, 235);
    QTest::mouseClick(page->button("&Negative"), Qt::LeftButton);
    QVERIFY(page->designer().display() != exported);
    QTest::mouseClick(page->button("&Import"), Qt::LeftButton);
    QVERIFY(page->designer().display() == exported);
    next = second;
    QTest::mouseClick(page->button("&Export"), Qt::LeftButton);
    // The size check comes first because FileBytes gives two equal empty vectors when neither file
    // was written.
    QCOMPARE(FileBytes(first).size(), size_t{952});
    QVERIFY(FileBytes(first) == FileBytes(second));
  }

  void singleEntryTakesTheSliderColour() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    // With a single entry selected the sliders set its channels directly, instead of scaling them
    // as they do for a range. Setting green must keep the red of 12 just stored, and the masked
    // blue must stay as it was.
    Drag(page->grid(), 7, 7);
    page->maskBox(kBlue)->click();
    const uint8_t blue = page->designer().display()[7].blue;
    page->slider(kRed)->setValue(12);
    page->slider(kGreen)->setValue(34);
    QCOMPARE(page->designer().display()[7].red, uint8_t{12});
    QCOMPARE(page->designer().display()[7].green, uint8_t{34});
    QCOMPARE(page->designer().display()[7].blue, blue);
    QVERIFY(f.model->modified());
  }

  // Random runs the four styles in turn; a masked channel never changes.
  void randomRunsTheStylesInTurnAndKeepsAMaskedChannel() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    Drag(page->grid(), 0, 235);
    page->maskBox(kRed)->click();
    const PlanePalette before = page->designer().display();
    const int32_t style = page->designer().state().randomStyle;
    for (int i = 0; i < 4; ++i) QTest::mouseClick(page->button("R&andom"), Qt::LeftButton);
    // The style counter goes up by one per click and is compared without wrapping, so four clicks
    // add exactly 4 whatever style it began with.
    QCOMPARE(page->designer().state().randomStyle, style + 4);
    QVERIFY(page->designer().display() != before);
    for (int i = 0; i < kPaletteEntries; ++i)
      QCOMPARE(page->designer().display()[i].red, before[i].red);
  }

  // A drag over a range scales each entry by the ratio of the sliders to where they started.
  void rangeSliderDragScalesAsTheLibraryDoes() {
    Fixture f;
    PalettePage* page = f.OpenDesigner();
    Drag(page->grid(), 30, 60);
    const PlanePalette before = page->designer().display();
    const DesignerState stateBefore = page->designer().state();
    QSlider* red = page->slider(kRed);
    // The starting positions are read before the drag, because the library run below needs them as
    // its point of reference.
    const int r0 = red->value(), g0 = page->slider(kGreen)->value(),
              b0 = page->slider(kBlue)->value();
    red->setSliderDown(true);
    emit red->sliderPressed();
    // Two moves in one drag show that the ratio is taken from the start. With r0 = 200 the slider
    // goes to 150 and then 100, which halves red; multiplying the steps together would give 3/4 of
    // 1/2, or 3/8.
    red->setValue(r0 * 3 / 4);
    red->setValue(r0 / 2);
    red->setSliderDown(false);
    emit red->sliderReleased();
    QVERIFY(!page->designer().state().sliderDrag);
    const PlanePalette after = page->designer().display();

    f.ctx().palette.planes[0].display = before;
    PaletteDesigner library(f.ctx());
    library.state() = stateBefore;
    // The first call hands over the untouched positions, from which the later ratios are measured.
    // EndSliderDrag then matches the release of the real slider.
    library.MoveSliders(r0, g0, b0);
    library.MoveSliders(r0 * 3 / 4, g0, b0);
    library.MoveSliders(r0 / 2, g0, b0);
    library.EndSliderDrag();
    QVERIFY(library.display() == after);
    QVERIFY(after != before);
    f.ctx().palette.planes[0].display = after;
  }

  // The sequencer display of the worked example: "[D] Line" 16 s with clearing, then another
  // display 30 s without, in order.
  void editedSequenceSavesTheSequencerSection() {
    Fixture f;
    QVERIFY(MakeSingleModuleDisplay(f.ctx(), ModuleType::Sequencer, "Show") != 0);
    // The new display is written behind the model's back, so the names are read again before it
    // can be chosen, and the page is refreshed before the tree has a Sequencer item to select.
    f.model->RefreshDisplayNames();
    QVERIFY(f.model->ChooseDisplay("Show"));
    f.edit()->Refresh();
    f.ChooseTreeItem("Sequencer");
    SequencePage* page = f.edit()->sequencer();
    QVERIFY(page->isVisible());
    QListWidget* available = page->available();
    // The display being edited is not offered as an item of its own sequence, and neither is the
    // saved sound settings display.
    QVERIFY(available->findItems("Show", Qt::MatchExactly).isEmpty());
    QVERIFY(available->findItems("[R] Saved Sound Settings", Qt::MatchExactly).isEmpty());
    QCOMPARE(page->secondsBox()->text(), QString("16"));
    QVERIFY(page->clearBox()->isChecked());

    const QString other = "[D] Star";
    available->setCurrentItem(available->findItems(other, Qt::MatchExactly).front());
    // A new row takes its seconds and its clear flag from these boxes at the moment "-->" is
    // clicked, so they are set before each click.
    page->secondsBox()->setText("30");
    page->clearBox()->setChecked(false);
    QTest::mouseClick(page->button("-->"), Qt::LeftButton);
    QVERIFY(f.model->modified());
    available->setCurrentItem(available->findItems("[D] Line", Qt::MatchExactly).front());
    page->secondsBox()->setText("16");
    page->clearBox()->setChecked(true);
    QTest::mouseClick(page->button("-->"), Qt::LeftButton);
    // Line is second; move it up, and a further Up leaves it first.
    QTreeWidget* rows = page->selected();
    rows->setCurrentItem(rows->topLevelItem(1));
    QTest::mouseClick(page->button("Up"), Qt::LeftButton);
    QTest::mouseClick(page->button("Up"), Qt::LeftButton);
    QCOMPARE(rows->topLevelItem(0)->text(0), QString("[D] Line"));
    QCOMPARE(rows->topLevelItem(1)->text(1), QString("30"));
    QCOMPARE(rows->topLevelItem(1)->text(2), QString("N"));
    page->orderedBox()->setChecked(true);
    QCOMPARE(f.ctx().displays.sequence.Count(), 2u);
    QCOMPARE(f.ctx().displays.sequence.orderedPlay, 1);

    // Saving under the existing name replaces Show.VLM, which the fixture's yes answer allows.
    f.edit()->nameBox()->setText("Show");
    f.edit()->Save();
    QVERIFY(!f.model->modified());
    const auto lines = FileLines(std::filesystem::path(f.ctx().folders.settings) / "Show.VLM");
    // The vectors are compared in order. Each item has two lines: "0=" names the display and
    // "0A=16 1" gives its seconds and its clear flag. Line is item 0 because it was moved up above
    // Star.
    const std::vector<std::string> want = {"Used=1",     "Plane=0", "SeqItems=2", "OrderedPlay=1",
                                           "0=[D] Line", "0A=16 1", "1=[D] Star", "1A=30 0"};
    QCOMPARE(Section(lines, "Sequencer"), want);

    // Every row removed: Used and Plane only, read back as an empty sequence.
    QTest::mouseClick(page->button("<-- All"), Qt::LeftButton);
    f.edit()->Save();
    const auto empty = FileLines(std::filesystem::path(f.ctx().folders.settings) / "Show.VLM");
    // With no rows the item count and OrderedPlay are both left out, although ordered play was
    // switched on above. Choosing the display again checks that a section without a count reads
    // back as an empty sequence.
    QCOMPARE(Section(empty, "Sequencer"), (std::vector<std::string>{"Used=1", "Plane=0"}));
    QVERIFY(f.model->ChooseDisplay("Show"));
    QCOMPARE(f.ctx().displays.sequence.Count(), 0u);
  }

  void allAddsEveryAvailableDisplayAndRemoveTakesTheRow() {
    Fixture f;
    QVERIFY(MakeSingleModuleDisplay(f.ctx(), ModuleType::Sequencer, "Show") != 0);
    f.model->RefreshDisplayNames();
    QVERIFY(f.model->ChooseDisplay("Show"));
    f.edit()->Refresh();
    f.ChooseTreeItem("Sequencer");
    SequencePage* page = f.edit()->sequencer();
    page->secondsBox()->setText("120");
    QTest::mouseClick(page->button("All -->"), Qt::LeftButton);
    // The available list keeps its entries when they are added, so its count after the click is
    // also the number of rows expected.
    const int n = page->available()->count();
    QCOMPARE(static_cast<int>(f.ctx().displays.sequence.Count()), n);
    QCOMPARE(f.ctx().displays.sequence.items[0].seconds, 120);
    QCOMPARE(f.ctx().displays.sequence.items[0].clearFirst, 1);
    page->selected()->setCurrentItem(page->selected()->topLevelItem(n - 1));
    QTest::mouseClick(page->button("Down"), Qt::LeftButton);
    // Down on the last row must leave it where it is and still current, because "<--" removes the
    // current row.
    QCOMPARE(page->selected()->indexOfTopLevelItem(page->selected()->currentItem()), n - 1);
    QTest::mouseClick(page->button("<--"), Qt::LeftButton);
    QCOMPARE(static_cast<int>(f.ctx().displays.sequence.Count()), n - 1);
  }

  void soundSettingsAreStoredOnlyWhenThePageIsLeftOrOk() {
    Fixture f;
    RegisterCompatibleAnalyser(f.ctx());
    SoundPage* page = f.sheet->soundPage();
    // Fixes the answer to whether the analyser is running, so the status text does not depend on
    // the processes of the machine. The expected text is built with the same false.
    page->analyserRunning = [] { return false; };
    f.sheet->tabs()->setCurrentWidget(page);
    QVERIFY(page->box("Auto run Sonivr")->isVisible());
    QVERIFY(page->launchButton()->isVisible());
    QCOMPARE(page->statusText()->text().toStdString(),
             SoundStatusText(f.ctx().registry.store, false));

    const int32_t gain = StoredDword(f.ctx(), "AutoGain");
    // The box's state is kept apart from the stored value because they can differ: a setting not
    // yet stored reads as 0 while the box shows its default. The later checks expect the opposite
    // of what was shown.
    const int32_t gainShown = page->box("Auto Adjust Gain")->isChecked() ? 1 : 0;
    const int32_t homing = StoredDword(f.ctx(), "HomingRate");
    page->box("Auto Adjust Gain")->click();
    page->homingSlider()->setValue(700);
    QCOMPARE(StoredDword(f.ctx(), "AutoGain"), gain);
    QCOMPARE(StoredDword(f.ctx(), "HomingRate"), homing);
    f.sheet->tabs()->setCurrentIndex(2);  // leaving the page stores
    QCOMPARE(StoredDword(f.ctx(), "AutoGain"), 1 - gainShown);
    QCOMPARE(StoredDword(f.ctx(), "HomingRate"), 700);
    QCOMPARE(static_cast<int32_t>(f.ctx().Sound().autoGain), 1 - gainShown);

    f.sheet->tabs()->setCurrentWidget(page);
    const int32_t info = StoredDword(f.ctx(), "ShowInfo");
    page->box("Display track info")->click();
    QCOMPARE(StoredDword(f.ctx(), "ShowInfo"), info);
    f.sheet->accept();  // OK stores
    // Flipping with 1 - info holds while the setting is 0 or 1 and the box showed the stored
    // value. The Sound tab is still current here, so OK has to store the page without a change of
    // tab.
    QCOMPARE(StoredDword(f.ctx(), "ShowInfo"), 1 - info);
  }

  void soundPageWithoutAnalyserOffersNoSync() {
    Fixture f;
    SoundPage* page = f.sheet->soundPage();
    f.sheet->tabs()->setCurrentWidget(page);
    // Without an analyser the launch controls are hidden, while the synchronisation settings stay
    // in view but are disabled.
    QVERIFY(!page->box("Auto run Sonivr")->isVisible());
    QVERIFY(!page->launchButton()->isVisible());
    QVERIFY(!page->box("Lower image quality when syncing")->isEnabled());
    QVERIFY(!page->homingSlider()->isEnabled());
    QCOMPARE(page->statusText()->text(),
             QString("Sonivar has not been installed -- sound synchronization is unavaliable!"));
  }

  // The real `velmo video` on SDL's dummy display: one monitor, one 1024x768 mode.
  void videoModeChoiceIsStoredAndReadBack() {
    Fixture f;
    // Set before the page is built, because the page asks a child process for the modes and the
    // child inherits this environment.
    qputenv("SDL_VIDEODRIVER", "dummy");
    VideoModePage page(*f.model);
    page.show();
    QVERIFY(page.modeList()->isEnabled());
    QVERIFY(page.modeList()->count() >= 1);
    QVERIFY(!page.primaryOnlyBox()->isVisible());
    QCOMPARE(page.runText()->text(), QString("Default"));
    page.modeList()->setCurrentRow(0);
    const QString text = page.modeList()->item(0)->text();
    QVERIFY(text.contains(" colors at "));
    QTest::mouseClick(page.button("-->   Set   -->"), Qt::LeftButton);
    QCOMPARE(page.runText()->text(), text);
    uint8_t record[kModeRecordSize];
    QVERIFY(ReadSetting(f.ctx(), kPrimaryDeviceName, kRegBinary, record, sizeof record) != 0);
    uint32_t width = 0;
    // memcpy reads the four bytes in the machine's byte order and needs no alignment from the byte
    // array.
    std::memcpy(&width, record + 108, 4);
    QCOMPARE(width, 1024u);

    // A test run keeps "no stored mode" when there was none.
    QTest::mouseClick(page.button("&Clear (use default mode)"), Qt::LeftButton);
    QCOMPARE(page.runText()->text(), QString("Default"));
    // The page only asks for the test through this signal. Until TestEnded is called the tried
    // mode is in the store, and ending the test removes it again because nothing was stored
    // before.
    QSignalSpy tests(&page, &VideoModePage::testRequested);
    QTest::mouseClick(page.button("&Test Video Mode Settings"), Qt::LeftButton);
    QCOMPARE(tests.count(), 1);
    QVERIFY(ReadSetting(f.ctx(), kPrimaryDeviceName, kRegBinary, record, sizeof record) != 0);
    page.TestEnded();
    QVERIFY(ReadSetting(f.ctx(), kPrimaryDeviceName, kRegBinary, record, sizeof record) == 0);
    QCOMPARE(page.runText()->text(), QString("Default"));
    qunsetenv("SDL_VIDEODRIVER");
  }

  void primaryMonitorBoxOnlyWithTwoMonitors() {
    Fixture f;
    VideoModePage page(*f.model);
    int monitors = 2;
    // Answers in place of the child program and must be set before show(), after which the devices
    // are expected. `monitors` is captured by reference, so changing it and calling Refill acts
    // like unplugging a screen.
    page.runVideo = [&](const QStringList& args, QString* out) {
      if (args.front() != "list") return true;
      *out = QString("monitors\t%1\n").arg(monitors);
      // One device line is followed by its mode lines, with fields split by tabs. A single arg()
      // replaces every %1, so the first round gives Display1 and Screen 1.
      for (int d = 0; d < monitors; ++d)
        *out +=
            QString(
                "device\t\\\\.\\Display%1\tScreen %1\t   65536 colors at 800x600 75Hz\t"
                "Default\t0\t0\t0\t0\nmode\t16\t800\t600\t75\t   65536 colors at 800x600 75Hz\n")
                .arg(d + 1);
      return true;
    };
    page.show();
    QCOMPARE(page.deviceBox()->count(), 2);
    QCOMPARE(page.defaultText()->text(), QString("   65536 colors at 800x600 75Hz"));
    QVERIFY(page.primaryOnlyBox()->isVisible());
    page.primaryOnlyBox()->click();
    QCOMPARE(StoredDword(f.ctx(), "PrimaryOnly"), 1);
    monitors = 1;
    page.Refill();
    QVERIFY(!page.primaryOnlyBox()->isVisible());
  }

  void videoPageWithoutDisplaysOffersNoChange() {
    Fixture f;
    VideoModePage page(*f.model);
    // A failed listing must leave the page usable: the mode list and Set are disabled, while Help
    // still works.
    page.runVideo = [](const QStringList&, QString*) { return false; };
    page.show();
    QVERIFY(!page.modeList()->isEnabled());
    QVERIFY(!page.button("-->   Set   -->")->isEnabled());
    QVERIFY(page.button("Help")->isEnabled());
  }
};

// Supplies main(), which creates the application and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(ConfigPagesTest)
#include "config_pages_qtest.moc"
