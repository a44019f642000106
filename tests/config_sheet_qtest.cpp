// The configuration sheet driven through its widgets on the offscreen platform: settings
// stored as sliders move, control edits marking and saving the display, the discard
// question, Reset, clamping, the rows by source, the page count, the quick preview and test
// runs, the interactive preview's refresh and placement. Questions are answered in code.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "config/control_editor.h"
#include "config/help.h"
#include "config/interactive_preview.h"
#include "config/pages.h"
#include "config/property_sheet.h"
#include "config/quick_preview.h"
#include "config/sheet_model.h"
#include "displays/data_folders.h"
#include "displays/display_file.h"
#include "displays/display_paths.h"
#include "displays/display_store.h"
#include "displays/registry_settings.h"
#include "engine/controls.h"
#include "support/test_env.h"

using namespace velmo;
using namespace velmo::config;

namespace {

// Children started here (previews, test runs) must find no display: the tests run headless.
const bool kNoDisplay = [] {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return true;
}();

// One isolated sheet: its own settings and block, questions answered from `answers` (Yes
// when none is left) and recorded in `asked`.
struct Fixture {
  // The callbacks below capture `this`, so a Fixture must stay where it was built. `asked` and
  // `answers` are declared before the model and therefore outlive it, which keeps them valid for a
  // question put while the model is being destroyed.
  test::IsolatedEnv env;
  std::vector<std::string> asked;
  std::vector<bool> answers;
  std::unique_ptr<SheetModel> model;

  Fixture() {
    SheetOptions options;
    options.programPath = VELMO_BINARY;
    options.ask = [this](const std::string& caption, const std::string&, QuestionIcon) {
      asked.push_back(caption);
      // Answers are used up from the front, one per question. With {false, false} the first two
      // questions get no and the third gets yes.
      if (answers.empty()) return true;
      const bool a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    options.tell = [this](const std::string& caption, const std::string&) {
      // Messages share the list with questions; the prefix lets a test tell the two apart.
      asked.push_back("tell: " + caption);
    };
    model = std::make_unique<SheetModel>(options);
    std::string error;
    // Ends the run here, since a failed QVERIFY would only leave the constructor and the test
    // would go on with a model that is not open.
    if (!model->Open(&error)) qFatal("sheet did not open: %s", error.c_str());
  }
  Context& ctx() { return model->ctx(); }
};

// Gives null when the loaded display has no module of this type, which several tests use to show
// that a module is gone. Look the module up again after choosing another display.
ModuleRecord* FirstModule(Context& ctx, ModuleType type) {
  return ctx.lists.Head(type);
}

// The first slot of `record` that passes `test`, or -1.
template <typename Test>
int FindSlot(const ModuleRecord& record, Test test) {
  // Unused slots are skipped before `test` is called, so the predicates can read a slot's range
  // and source without checking `used` themselves.
  for (int s = 0; s < kControlSlotCount; ++s)
    if (record.controls.used[s] && test(record.controls, s)) return s;
  return -1;
}

// The old text is selected first so that typing replaces it, and Return commits the edit as it
// does for a user. Setting the text directly would skip the key events.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// Goes to the registry store and not to ctx.settings, so it shows what has really been stored. A
// setting that is missing can read as 0.
int32_t StoredDword(Context& ctx, const char* name) {
  uint32_t v = 0;
  ReadDwordSetting(ctx, name, &v);
  return static_cast<int32_t>(v);
}

}  // namespace

class ConfigSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void captionCarriesTheVersions() {
    Fixture f;
    const QString plain = QString::fromStdString(f.model->Caption());
    QVERIFY(plain.startsWith("The Velmaric Screen Saver v"));
    QVERIFY(!plain.contains("Sonivar"));
    // The versions are written straight into the sound block, and the caption must pick them up on
    // its next call. The second number is padded to four digits: 522 appears as "0522".
    f.ctx().Sound().analyserVersion[0] = 2005;
    f.ctx().Sound().analyserVersion[1] = 522;
    QVERIFY(QString::fromStdString(f.model->Caption()).endsWith(" w/Sonivar v2005.0522"));
    PropertySheet sheet(*f.model);
    QCOMPARE(sheet.windowTitle(), QString::fromStdString(f.model->Caption()));
    QCOMPARE(sheet.tabs()->count(), 5);
    for (int i = 0; i < 5; ++i) QCOMPARE(sheet.tabs()->tabText(i), QString(kPageTitles[i]));
  }

  void statusTextFollowsTheColourDepth() {
    // Depths 24 and 8 have wording of their own, while 16 is named by its number.
    QVERIFY(ConfigurationStatusText(24).find("True Color (24 bit)") != std::string::npos);
    QVERIFY(ConfigurationStatusText(8).find("256 color video mode") != std::string::npos);
    QVERIFY(ConfigurationStatusText(16).find("a 16 bit color video mode") != std::string::npos);
  }

  void slidersStoreTheirSettingAtOnce() {
    Fixture f;
    AuxiliaryPage page(*f.model);
    QSignalSpy changed(&page, &AuxiliaryPage::settingsChanged);
    // These settings are stored while the slider moves, with no OK and no change of page. The edit
    // box beside the slider follows it.
    page.slider("Brightness")->setValue(150);
    QCOMPARE(StoredDword(f.ctx(), "Brightness"), 150);
    QCOMPARE(page.edit("Brightness")->text(), QString("150"));
    // A typed value beyond the range is brought to the slider's maximum, and the stored setting
    // gets 100 too, not the 500 that was typed.
    TypeInto(page.edit("Scale factor for screen captures"), "500");
    QCOMPARE(page.slider("Scale factor for screen captures")->value(), 100);
    QCOMPARE(StoredDword(f.ctx(), "CaptureScale"), 100);
    page.slider("Blank screen timeout")->setValue(10);
    QCOMPARE(StoredDword(f.ctx(), "BlankTimeout"), 10);
    // The position 241 is shown as "N/A" in place of a number, whereas 10 above is an ordinary
    // value.
    page.slider("Blank screen timeout")->setValue(241);
    QCOMPARE(page.edit("Blank screen timeout")->text(), QString("N/A"));
    page.slider("Image quality")->setValue(123);
    QCOMPARE(StoredDword(f.ctx(), "Detail"), 123);
    QSlider* threads = page.slider("Threads drawing each frame");
    QCOMPARE(threads->minimum(), 1);
    // The upper limit is taken from the slider, not written into the test, so the check holds
    // whatever maximum the page has chosen.
    threads->setValue(threads->maximum());
    QCOMPARE(StoredDword(f.ctx(), "Threads"), threads->maximum());
    // Integer division: 200 / 24 is 8, so the page step is 9.
    QCOMPARE(page.slider("Duration override (lengthen or shorten all durations)")->pageStep(),
             200 / 24 + 1);
    QVERIFY(page.suggestText()->text().startsWith("Suggest: "));
    // Only a lower bound, so the test does not fix how many signals one change may send.
    QVERIFY(changed.count() >= 4);
  }

  void editingAControlMarksTheDisplayAndSaveStoresIt() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    EditPage page(*f.model);
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    QVERIFY(line != nullptr);
    page.SelectModule(line);
    QCOMPARE(page.editor()->module(), line);
    // The slot needs a fixed value source, so that its value edit is in use, a range wide enough
    // for another value, and a row on the first page, which is the one shown.
    const int slot = FindSlot(*line, [](const ControlTable& c, int s) {
      return c.source[s] == kSourceSet && c.max[s] > c.min[s] + 2 && s < kRowsPerPage;
    });
    QVERIFY(slot >= 0);
    // Picks a value that differs from the current one, since typing the same number would change
    // nothing. With min 0 and value 1 it is 2, otherwise it is 1; the width asked for above keeps
    // both within range.
    const int32_t wanted = line->controls.min[slot] + 1 == line->controls.value[slot]
                               ? line->controls.min[slot] + 2
                               : line->controls.min[slot] + 1;
    QVERIFY(!f.model->modified());
    TypeInto(page.editor()->row(slot).valueEdit, QString::number(wanted));
    QVERIFY(f.model->modified());
    QCOMPARE(line->controls.value[slot], wanted);
    QCOMPARE(page.editor()->row(slot).value->value(), wanted);

    // The name already exists, so Save must ask before replacing, and must ask only once. The
    // empty answer list gives yes.
    page.nameBox()->setText("[D] Line");
    page.Save();
    QCOMPARE(f.asked, std::vector<std::string>{kReplaceCaption});
    QVERIFY(!f.model->modified());
    // Going to another display and back forces a reload from the file. The module is then looked
    // up again, because `line` belonged to the display as it was loaded before.
    QVERIFY(f.model->ChooseDisplay("[D] Bitmap"));
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    QCOMPARE(FirstModule(f.ctx(), ModuleType::Line)->controls.value[slot], wanted);
  }

  void discardQuestionAnsweredNoKeepsTheEdit() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    PropertySheet sheet(*f.model);
    EditPage* edit = sheet.editPage();
    // Built without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QMenu> menu(edit->BuildMenu(nullptr));
    QMenu* add = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == "&Add Module") add = a->menu();
    QVERIFY(add != nullptr);
    QAction* star = nullptr;
    for (QAction* a : add->actions()) {
      // A Plane module must not be offered in the Add menu.
      QVERIFY(a->text() != "Plane");
      if (a->text() == "Star") star = a;
    }
    QVERIFY(star != nullptr);
    star->trigger();
    QVERIFY(f.model->modified());
    QVERIFY(FirstModule(f.ctx(), ModuleType::Star) != nullptr);

    // One refusal is queued, so the first switch is turned down and everything must stay in place:
    // the display, the added Star, the modified mark and the text of the combo.
    f.answers = {false};
    QComboBox* combo = sheet.choosePage()->combo();
    const int other = combo->findText("[D] Bitmap");
    QVERIFY(other >= 0);
    combo->setCurrentIndex(other);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand.
    emit combo->activated(other);
    QCOMPARE(f.asked, std::vector<std::string>{kDiscardCaption});
    QCOMPARE(f.model->CurrentName(), std::string("[D] Line"));
    QCOMPARE(combo->currentText(), QString("[D] Line"));
    QVERIFY(FirstModule(f.ctx(), ModuleType::Star) != nullptr);
    QVERIFY(f.model->modified());

    f.answers = {true};
    // The combo shows "[D] Line" again at this point; the index carried by the signal is what asks
    // for the other display. This time the answer is yes and the unsaved Star goes with the old
    // display.
    emit combo->activated(other);
    QCOMPARE(f.model->CurrentName(), std::string("[D] Bitmap"));
    QVERIFY(FirstModule(f.ctx(), ModuleType::Star) == nullptr);
    QCOMPARE(sheet.editPage()->combo()->currentText(), QString("[D] Bitmap"));
  }

  void addMenuGreysTypesThatNeedAnImage() {
    Fixture f;
    // This display starts without a module that gives Symmetry, Tile and Warp an image to work on,
    // so they are greyed. Adding a Line is enough to enable all three.
    QVERIFY(f.model->ChooseDisplay(kSavedSoundSettings));
    for (ModuleType t : {ModuleType::Symmetry, ModuleType::Tile, ModuleType::Warp})
      QVERIFY(!f.model->AddMenuTypeEnabled(t));
    QVERIFY(f.model->AddMenuTypeEnabled(ModuleType::Line));
    f.model->AddModuleOfType(ModuleType::Line);
    for (ModuleType t : {ModuleType::Symmetry, ModuleType::Tile, ModuleType::Warp})
      QVERIFY(f.model->AddMenuTypeEnabled(t));
  }

  void resetRestoresTheDefaults() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    ControlEditor editor(*f.model);
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    editor.ShowModule(line);
    const int slot = FindSlot(*line, [](const ControlTable& c, int s) {
      return c.max[s] > c.min[s] && s < kRowsPerPage;
    });
    QVERIFY(slot >= 0);
    ControlTable& c = line->controls;
    // Takes whichever end of the range is not the default. As max is greater than min, at least
    // one end differs, so Reset has something to undo.
    const int32_t changed = c.defaultValue[slot] == c.max[slot] ? c.min[slot] : c.max[slot];
    editor.row(slot).value->setValue(changed);
    QCOMPARE(c.value[slot], changed);
    QTest::mouseClick(editor.resetButton(), Qt::LeftButton);
    // Reset covers every used slot, including those on pages that are not shown, and restores the
    // source and the lower bound as well as the value.
    for (int s = 0; s < kControlSlotCount; ++s) {
      if (!c.used[s]) continue;
      QCOMPARE(c.value[s], c.defaultValue[s]);
      QCOMPARE(c.source[s], c.defaultSource[s]);
      QCOMPARE(c.lo[s], c.defaultLo[s]);
    }
    QCOMPARE(editor.row(slot).value->value(), c.defaultValue[slot]);
    QCOMPARE(editor.resetButton()->text(), QString("Reset %1 Controls").arg(line->name));
    QCOMPARE(editor.testButton()->text(), QString("Test %1 Settings").arg(line->name));
  }

  void typingPastTheMaximumStoresTheMaximum() {
    Fixture f;
    // A control whose max is 100 in one of the default displays.
    ModuleRecord* found = nullptr;
    int slot = -1;
    for (const std::string& name : f.model->displayNames()) {
      if (name.rfind("[D] ", 0) != 0 || !f.model->ChooseDisplay(name)) continue;
      ForEachModule(f.ctx().lists, [&](ModuleRecord* r) {
        // ForEachModule goes on through the remaining modules, so this return keeps the first
        // match from being overwritten.
        if (found != nullptr) return;
        const int s = FindSlot(
            *r, [](const ControlTable& c, int i) { return c.max[i] == 100 && c.min[i] < 100; });
        if (s >= 0) found = r, slot = s;
      });
      // Leaves the loop before another display is chosen, since `found` points into the lists of
      // the display now loaded.
      if (found != nullptr) break;
    }
    QVERIFY(found != nullptr);
    // Set before ShowModule, so that the row comes up with its value slider and edit in use,
    // whatever source the display had stored.
    found->controls.source[slot] = kSourceSet;
    ControlEditor editor(*f.model);
    editor.ShowModule(found);
    editor.ShowPage(slot / kRowsPerPage);
    TypeInto(editor.row(slot).valueEdit, "500");
    QCOMPARE(found->controls.value[slot], 100);
    QCOMPARE(editor.row(slot).valueEdit->text(), QString("100"));
    QCOMPARE(editor.row(slot).value->value(), 100);
    // Widened to 64 bits first, because a minimum close to the lowest int32_t would overflow when
    // 50 is subtracted.
    TypeInto(editor.row(slot).valueEdit, QString::number(int64_t{found->controls.min[slot]} - 50));
    QCOMPARE(found->controls.value[slot], found->controls.min[slot]);
  }

  void rowsShowWhatTheirSourceNeeds() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    const int slot = FindSlot(
        *line, [](const ControlTable& c, int s) { return c.animatable[s] && s < kRowsPerPage; });
    QVERIFY(slot >= 0);
    line->controls.source[slot] = kSourceSet;
    ControlEditor editor(*f.model);
    editor.ShowModule(line);
    const ControlEditor::Row& r = editor.row(slot);
    // isVisibleTo tells whether a widget would show if the editor did. The editor itself is not
    // shown in this test, so isVisible would be false for every row.
    QVERIFY(r.value->isVisibleTo(&editor));
    QVERIFY(!r.lo->isVisibleTo(&editor));
    QVERIFY(!r.rate->isVisibleTo(&editor));
    QCOMPARE(r.source->count(), kSourceNameCount);
    QCOMPARE(r.value->pageStep(),
             SliderPageStep(line->controls.min[slot], line->controls.max[slot]));
    // The entry is found by its data, the source code, and not by its position in the list, so the
    // order of the names can change freely.
    r.source->setCurrentIndex(r.source->findData(kSourceOscillate));
    QCOMPARE(line->controls.source[slot], int32_t{kSourceOscillate});
    QVERIFY(f.model->modified());
    QVERIFY(!r.value->isVisibleTo(&editor));
    QVERIFY(!r.valueEdit->isVisibleTo(&editor));
    for (QWidget* w :
         {static_cast<QWidget*>(r.lo), static_cast<QWidget*>(r.loEdit), static_cast<QWidget*>(r.hi),
          static_cast<QWidget*>(r.hiEdit), static_cast<QWidget*>(r.rate)})
      QVERIFY(w->isVisibleTo(&editor));
    // How the editor looks with a moving control, kept beside the other screenshots.
    editor.resize(700, 440);
    // section('/', 0, -2) drops the last part of the path: "/build/velmo" gives "/build". The
    // folder is created first because save() does not create it.
    const QString folder = QString(VELMO_BINARY).section('/', 0, -2) + "/test-artefacts";
    QDir().mkpath(folder);
    QVERIFY(editor.grab().save(folder + "/config-control-editor-line.png"));
    // A random control needs its two bounds but no rate, unlike an oscillating one, and its fixed
    // value stays hidden.
    r.source->setCurrentIndex(r.source->findData(kSourceRandom));
    QVERIFY(r.lo->isVisibleTo(&editor));
    QVERIFY(!r.rate->isVisibleTo(&editor));
    QVERIFY(!r.value->isVisibleTo(&editor));
  }

  void controlsThatCannotMoveOfferSetAndRandomOnly() {
    Fixture f;
    ModuleRecord* found = nullptr;
    int slot = -1;
    for (const std::string& name : f.model->displayNames()) {
      if (!f.model->ChooseDisplay(name)) continue;
      ForEachModule(f.ctx().lists, [&](ModuleRecord* r) {
        const int s = FindSlot(*r, [](const ControlTable& c, int i) { return !c.animatable[i]; });
        if (found == nullptr && s >= 0) found = r, slot = s;
      });
      if (found != nullptr) break;
    }
    // Whether such a control exists depends on the default displays, so finding none skips the
    // test and does not fail it.
    if (found == nullptr) QSKIP("no default display has a control that cannot move");
    ControlEditor editor(*f.model);
    editor.ShowModule(found);
    QComboBox* source = editor.row(slot).source;
    QCOMPARE(source->count(), 2);
    QCOMPARE(source->itemText(0), QString("Set"));
    QCOMPARE(source->itemData(1).toInt(), int32_t{kSourceRandom});
  }

  void pagesFollowTheHighestSlot() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    ControlEditor editor(*f.model);
    struct Case {
      int highest;
      bool spinner;
      QString label;
    };
    // The cases run from the highest slot down, as each one clears only the slots above its own.
    // With ten rows to a page, slot 31 is on page 31 / 10 + 1 = 4, slot 11 on page 2 and slot 9 on
    // page 1, where the spinner and the label are hidden.
    for (const Case& c : {Case{31, true, "Page 1 of 4"}, Case{11, true, "Page 1 of 2"},
                          Case{9, false, "Page 1 of 1"}}) {
      for (int s = c.highest + 1; s < kControlSlotCount; ++s) line->controls.used[s] = 0;
      line->controls.used[c.highest] = 1;
      // The module remembers the page it was last shown on, so it is set back for the label to
      // begin at page 1.
      line->editorPage = 0;
      editor.ShowModule(line);
      QCOMPARE(editor.pageSpinner()->isVisibleTo(&editor), c.spinner);
      QCOMPARE(editor.pageLabel()->isVisibleTo(&editor), c.spinner);
      QCOMPARE(editor.pageLabel()->text(), c.label);
    }
    // A Plane module: its colour title, two pages, no plane choice.
    QVERIFY(f.model->ChooseDisplay(kSavedSoundSettings));
    ModuleRecord* plane = FirstModule(f.ctx(), ModuleType::Plane);
    QVERIFY(plane != nullptr);
    editor.ShowModule(plane);
    QVERIFY(editor.group()->title().startsWith(" Current color settings for "));
    QCOMPARE(editor.pageLabel()->text(), QString("Page 1 of %1").arg(EditorPageCount(*plane)));
    QVERIFY(!editor.planeButton(0)->isVisibleTo(&editor));
  }

  void pageSpinnerShowsOnlyThatPage() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    ControlEditor editor(*f.model);
    editor.ShowModule(line);
    if (EditorPageCount(*line) < 2) QSKIP("the Line module has one page only");
    // The spinner and editorPage count from 0 and the label from 1, so the value 1 reads "Page 2".
    // Only rows whose slot divided by kRowsPerPage gives 1 may show.
    editor.pageSpinner()->setValue(1);
    QCOMPARE(line->editorPage, 1u);
    for (int s = 0; s < kControlSlotCount; ++s) {
      if (!line->controls.used[s]) continue;
      QCOMPARE(editor.row(s).name->isVisibleTo(&editor), s / kRowsPerPage == 1);
    }
    QCOMPARE(editor.pageLabel()->text(), QString("Page 2 of %1").arg(EditorPageCount(*line)));
  }

  void planeChoiceMovesTheModule() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    ModuleRecord* line = FirstModule(f.ctx(), ModuleType::Line);
    ControlEditor editor(*f.model);
    editor.ShowModule(line);
    QVERIFY(editor.planeButton(0)->isChecked());
    editor.planeButton(1)->setChecked(true);
    QCOMPARE(line->plane, 1u);
    // The planes in use are worked out again after the move: plane 0 has lost its module and must
    // no longer count as used.
    QCOMPARE(f.ctx().planeInUse[1], 1);
    QCOMPARE(f.ctx().planeInUse[0], 0);
    QVERIFY(f.model->modified());
  }

  void quickPreviewOffStartsNoProcess() {
    Fixture f;
    std::vector<QStringList> starts;
    // The hook holds a reference to the local `starts`, so it has to be taken out before the
    // function returns. The inner block destroys the page first, while the hook is still in place.
    SetChildStartHook([&](const QString&, const QStringList& args) { starts.push_back(args); });
    f.ctx().settings.preview = 0;
    {
      ChoosePage page(*f.model);
      page.show();
      QVERIFY(!page.quickPreviewBox()->isChecked());
      QComboBox* combo = page.combo();
      const int other = combo->findText("[D] Line");
      emit combo->activated(other);
      // Waits for twice the preview delay, so that a start which was merely postponed would have
      // been recorded by now.
      QTest::qWait(2 * kQuickPreviewDelayMs);
      QVERIFY(starts.empty());
      QVERIFY(!page.preview()->running());

      page.quickPreviewBox()->setChecked(true);
      QCOMPARE(StoredDword(f.ctx(), "Preview"), 1);
      // The start comes after a delay, so the check is repeated for up to five seconds. Unticking
      // the box must then stop the preview at once.
      QTRY_COMPARE_WITH_TIMEOUT(starts.size(), size_t{1}, 5000);
      QVERIFY(starts[0].front().startsWith("/P"));
      page.quickPreviewBox()->setChecked(false);
      QVERIFY(!page.preview()->running());
    }
    SetChildStartHook(nullptr);
  }

  void testRunLeavesActiveAndTheListsAsTheyWere() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    // Active is set to a display other than the chosen one, so a test run that wrote its own name
    // there would be noticed.
    WriteActiveDisplay(f.ctx(), "[D] Bitmap");
    const auto names = f.model->displayNames();
    std::vector<QStringList> starts;
    SetChildStartHook([&](const QString&, const QStringList& args) { starts.push_back(args); });
    {
      PropertySheet sheet(*f.model);
      sheet.StartTestRun(FirstModule(f.ctx(), ModuleType::Line));
      QVERIFY(f.model->testing());
      QCOMPARE(starts.size(), size_t{1});
      QCOMPARE(starts[0].front(), QString("/S"));
      const std::string file = starts[0].back().toStdString();
      QVERIFY(RegularFileExists(file));
      // The display under test is saved outside the settings folder, which keeps it out of the
      // list of displays even while the run is going on.
      QVERIFY(file.find(f.ctx().folders.settings) == std::string::npos);
      // Waits for the child to end by itself. Only then must the temporary file be gone, with
      // Active and the names as they were before.
      QTRY_VERIFY_WITH_TIMEOUT(!f.model->testing(), 20000);
      QCOMPARE(ReadActiveDisplay(f.ctx()), std::string("[D] Bitmap"));
      QCOMPARE(f.model->displayNames(), names);
      QVERIFY(!RegularFileExists(DisplayPath(f.ctx(), kTestDisplay)));
      QVERIFY(!RegularFileExists(file));
      QCOMPARE(sheet.choosePage()->combo()->count(), static_cast<int>(names.size()));
    }
    SetChildStartHook(nullptr);
  }

  void moduleTestSavesThatModuleAlone() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    f.model->AddModuleOfType(ModuleType::Star);
    // Given a module, BeginTestRun writes just that one to the file. The model still holds both
    // modules and its current name, so the edit goes on undisturbed; EndTestRun removes the file.
    const std::string file = f.model->BeginTestRun(FirstModule(f.ctx(), ModuleType::Star));
    QVERIFY(!file.empty());
    const std::string text = test::ReadFile(file);
    QVERIFY(text.find("[Star]") != std::string::npos);
    QVERIFY(text.find("[Line]") == std::string::npos);
    QVERIFY(FirstModule(f.ctx(), ModuleType::Line) != nullptr);
    QCOMPARE(f.model->CurrentName(), std::string("[D] Line"));
    f.model->EndTestRun();
    QVERIFY(!RegularFileExists(file));
  }

  void burstOfEditsSavesPreviewOnce() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    SetChildStartHook([](const QString&, const QStringList&) {});
    InteractivePreview* window = new InteractivePreview(*f.model);
    window->Open();
    // Opening the window saves the preview display once, so later saves are counted from 1.
    const int opened = window->previewSaves();
    QCOMPARE(opened, 1);
    const std::string active = ReadActiveDisplay(f.ctx());
    // Three requests in quick succession must be merged into one save. The wait of three delays
    // afterwards would reveal a second save arriving late.
    for (int i = 0; i < 3; ++i) window->RefreshPreviewSoon();
    QTRY_COMPARE_WITH_TIMEOUT(window->previewSaves(), opened + 1, 5000);
    QTest::qWait(3 * kRefreshDelayMs);
    QCOMPARE(window->previewSaves(), opened + 1);
    QCOMPARE(ReadActiveDisplay(f.ctx()), active);
    QVERIFY(RegularFileExists(DisplayPath(f.ctx(), kPreviewDisplay)));
    // After the save, the preview is asked to load the display again through a counter in the
    // shared sound block, and one burst must raise it by one only.
    QTRY_COMPARE_WITH_TIMEOUT(f.ctx().Sound().previewReloadRequest, 1u, 5000);
    window->CloseInteractivePreview();
    delete window;
    SetChildStartHook(nullptr);
  }

  void previewWindowRemembersItsPlacement() {
    Fixture f;
    SetChildStartHook([](const QString&, const QStringList&) {});
    // Each round closes one window and opens a new one, which can know the placement only from
    // what was stored.
    for (bool maximised : {false, true}) {
      auto* window = new InteractivePreview(*f.model);
      window->Open();
      window->setGeometry(40, 50, 420, 310);
      if (maximised) window->SetMaximised(true);
      window->CloseInteractivePreview();
      delete window;
      window = new InteractivePreview(*f.model);
      window->Open();
      QCOMPARE(window->maximised(), maximised);
      // A maximised window fills the screen, so its remembered size is found in normalGeometry.
      // Both rounds must give back the same rectangle.
      const QRect normal = maximised ? window->normalGeometry() : window->geometry();
      QCOMPARE(normal, QRect(40, 50, 420, 310));
      QVERIFY(!window->alwaysOnTop());
      window->CloseInteractivePreview();
      delete window;
    }
    Placement p;
    p.left = 1, p.top = 2, p.right = 301, p.bottom = 402, p.showCmd = kShowMaximized;
    const auto bytes = EncodePlacement(p);
    Placement back;
    QVERIFY(DecodePlacement(bytes.data(), kPlacementSize, &back));
    QCOMPARE(back.right, 301);
    QCOMPARE(back.showCmd, kShowMaximized);
    // A record one byte short is refused, so a damaged setting is not decoded in part.
    QVERIFY(!DecodePlacement(bytes.data(), kPlacementSize - 1, &back));
    SetChildStartHook(nullptr);
  }

  void importOfSeveralFilesAndSaveAs() {
    Fixture f;
    test::TempDir outside;
    QVERIFY(f.model->ChooseDisplay("[D] Star"));
    EditPage page(*f.model);
    const std::string a = (outside / "First One.VLM").string();
    const std::string b = (outside / "Second.VLM").string();
    page.SaveAs(QString::fromStdString(a));
    page.SaveAs(QString::fromStdString(b));
    QVERIFY(RegularFileExists(a));
    // Saved outside the settings folder: not listed.
    QCOMPARE(page.combo()->findText("Second"), -1);
    // The flag asks for several files, and the import is expected to pass true; any other request
    // gets an empty list, as if the user had cancelled.
    page.chooseFiles = [&](bool many) {
      return many ? QStringList{QString::fromStdString(a), QString::fromStdString(b)}
                  : QStringList{};
    };
    std::unique_ptr<QMenu> menu(page.BuildMenu(nullptr));
    menu->actions().front()->trigger();
    QVERIFY(page.combo()->findText("First One") >= 0);
    QVERIFY(page.combo()->findText("Second") >= 0);
    // The files are imported in the order given, and the last one becomes the current display.
    QCOMPARE(f.model->CurrentName(), std::string("Second"));

    // Importing again asks before replacing; No keeps the display.
    f.answers = {false, false};
    menu->actions().front()->trigger();
    // Counts over the whole test, so it also shows that the first import, which replaced nothing,
    // did not ask.
    QCOMPARE(std::count(f.asked.begin(), f.asked.end(), std::string(kImportQuestionCaption)), 2);
    // Delete the current display.
    menu.reset(page.BuildMenu(nullptr));
    // Both queued answers are used up by now, so a question about deleting would be answered yes.
    // The menu was built anew after the import, and its second entry deletes the current display.
    menu->actions()[1]->trigger();
    QCOMPARE(page.combo()->findText("Second"), -1);
    QVERIFY(!RegularFileExists(DisplayPath(f.ctx(), "Second")));
  }

  void clearBoxMarksTheDisplay() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    EditPage page(*f.model);
    page.clearBox()->setChecked(!page.clearBox()->isChecked());
    QVERIFY(f.model->modified());
    QCOMPARE(f.ctx().clearFirst, page.clearBox()->isChecked() ? 1 : 0);
    // An empty name does not block the save: the display is stored under the scratch name, which
    // then becomes current and is listed.
    page.nameBox()->setText("");
    page.Save();
    QCOMPARE(f.model->CurrentName(), std::string(kScratchDisplay));
    QVERIFY(page.combo()->findText(kScratchDisplay) >= 0);
  }

  void treeShowsTheDisplay() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    EditPage page(*f.model);
    QTreeWidgetItem* root = page.tree()->topLevelItem(0);
    QCOMPARE(root->text(0), QString("[D] Line"));
    QCOMPARE(root->child(0)->text(0), QString("Palette"));
    QCOMPARE(root->child(0)->child(0)->text(0), QString("Custom"));
    QCOMPARE(root->child(1)->text(0), QString("Modules"));
    bool hasLine = false;
    for (int i = 0; i < root->child(1)->childCount(); ++i)
      hasLine |= root->child(1)->child(i)->text(0) == FirstModule(f.ctx(), ModuleType::Line)->name;
    QVERIFY(hasLine);
  }

  void randomPlayModeMakesTheStockDisplayActive() {
    Fixture f;
    ChoosePage page(*f.model);
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    // The display was changed through the model, so the page is refreshed before its button is
    // examined.
    page.Refresh();
    QVERIFY(page.randomButton()->isEnabled());
    QTest::mouseClick(page.randomButton(), Qt::LeftButton);
    QCOMPARE(ReadActiveDisplay(f.ctx()), std::string(kSavedSoundSettings));
    // Once the stock display is active there is nothing left to switch to, so the button is
    // disabled.
    QVERIFY(!page.randomButton()->isEnabled());
  }

  void fileFieldsShowAndStoreTheModulePaths() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Bitmap"));
    ModuleRecord* bitmap = FirstModule(f.ctx(), ModuleType::Bitmap);
    QVERIFY(bitmap != nullptr);
    ControlEditor editor(*f.model);
    editor.ShowModule(bitmap);
    QVERIFY(editor.fileEdit()->isVisibleTo(&editor));
    QCOMPARE(editor.fileEdit()->text(), QString::fromLocal8Bit(bitmap->bitmapPath));
    // Every key press goes into the module's path at once; no Return is needed.
    QTest::keyClicks(editor.fileEdit(), "x");
    QVERIFY(QString::fromLocal8Bit(bitmap->bitmapPath).endsWith("x"));
    QVERIFY(f.model->modified());
    QVERIFY(!editor.alphaEdit()->isVisibleTo(&editor));
    // Page index 4 is the fifth page, where the alpha path takes the place of the bitmap path.
    // Modules with fewer pages skip this part.
    if (EditorPageCount(*bitmap) >= 5) {
      editor.ShowPage(4);
      QVERIFY(!editor.fileEdit()->isVisibleTo(&editor));
      QVERIFY(editor.alphaEdit()->isVisibleTo(&editor));
      QTest::keyClicks(editor.alphaEdit(), "mask.bmp");
      QCOMPARE(QString::fromLocal8Bit(bitmap->alphaPath), QString("mask.bmp"));
    }
    // A line-art module has no file field.
    f.model->AddModuleOfType(ModuleType::Line);
    editor.ShowModule(FirstModule(f.ctx(), ModuleType::Line));
    QVERIFY(!editor.fileEdit()->isVisibleTo(&editor));
    // A Warp module's warp file.
    ModuleRecord* warp = f.model->AddModuleOfType(ModuleType::Warp);
    QVERIFY(warp != nullptr);
    editor.ShowModule(warp);
    QVERIFY(editor.fileEdit()->isVisibleTo(&editor));
    QCOMPARE(editor.fileEdit()->text(), QString::fromLocal8Bit(warp->warpPath));
  }

  void plugInsSubmenuListsTheLibraries() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    EditPage page(*f.model);
    // Gives null when the Add Module menu has no Plug-Ins entry, which is how an empty folder is
    // expected to show.
    auto plugInsMenu = [&](QMenu* menu) -> QMenu* {
      for (QAction* a : menu->actions())
        if (a->text() == "&Add Module")
          for (QAction* b : a->menu()->actions())
            if (b->text() == "Plug-Ins") return b->menu();
      return nullptr;
    };
    std::unique_ptr<QMenu> none(page.BuildMenu(nullptr));
    QVERIFY(plugInsMenu(none.get()) == nullptr);
    const std::string folder = f.ctx().folders.plugins;
    QVERIFY(!folder.empty());
    // Empty files are enough, because the menu goes by file name and loads nothing. notes.txt must
    // be left out, hence two entries, and the menu is built again to read the folder afresh.
    test::WriteFile(folder + "/first.so", "");
    test::WriteFile(folder + "/second.so", "");
    test::WriteFile(folder + "/notes.txt", "");
    std::unique_ptr<QMenu> two(page.BuildMenu(nullptr));
    QMenu* plugIns = plugInsMenu(two.get());
    QVERIFY(plugIns != nullptr);
    QCOMPARE(plugIns->actions().size(), 2);
    QCOMPARE(plugIns->actions()[0]->text(), QString("first.so"));
  }

  void aPlugInMissingAnExportIsSaidInTheSheet() {
    Fixture f;
    QVERIFY(f.model->ChooseDisplay("[D] Line"));
    const std::string folder = f.ctx().folders.plugins;
    std::filesystem::copy_file(std::string(VELMO_TRIAL_PLUGIN_DIR) + "/trial_no_close.so",
                               folder + "/trial_no_close.so");
    QVERIFY(f.model->AddPlugIn("trial_no_close.so") == nullptr);
    // The reason goes through `tell`, so it stands in `asked` with its prefix. AddPlugIn gives
    // null, and no module is added.
    QVERIFY(std::find(f.asked.begin(), f.asked.end(), "tell: Invalid Plug-In Module") !=
            f.asked.end());
  }

  void everyHelpTopicHasItsPage() {
    for (HelpTopic t :
         {HelpTopic::Index, HelpTopic::ChooseDisplay, HelpTopic::EditDisplays, HelpTopic::Modules,
          HelpTopic::PaletteStandard, HelpTopic::PaletteCustom, HelpTopic::CreateDisplay,
          HelpTopic::AuxiliarySettings, HelpTopic::Sound, HelpTopic::VideoMode}) {
      const std::string page =
          std::string(VELMO_SOURCE_DIR) + "/docs/help/" + HelpFileName(t).toStdString();
      // QVERIFY2 prints the path, so a failure names the missing help page.
      QVERIFY2(RegularFileExists(page), page.c_str());
    }
  }

  void okStoresTheSettingsAndCancelDoesNot() {
    for (bool ok : {true, false}) {
      Fixture f;
      const int32_t users = f.ctx().Sound().userCount;
      QVERIFY(users >= 1);
      f.ctx().settings.showInfo = 0;
      f.ctx().settings.homingRate = 123;
      f.model->Close(ok);
      // Closing gives up this sheet's place in the shared block for both answers; only OK may
      // store the settings.
      QCOMPARE(f.ctx().Sound().userCount, users - 1);
      // A second context reads the settings from the store, as a newly started program would.
      // Checking f.ctx() would prove nothing, since it was changed by hand above.
      Context fresh;
      StartProgramSettings(fresh);
      QCOMPARE(StoredDword(fresh, "HomingRate") == 123, ok);
    }
  }

  void previewWindowMenuCommands() {
    Fixture f;
    SetChildStartHook([](const QString&, const QStringList&) {});
    auto* window = new InteractivePreview(*f.model);
    window->Open();
    window->SetAlwaysOnTop(true);
    QVERIFY(window->alwaysOnTop());
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    window->SetAlwaysOnTop(false);
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    window->SetMaximised(true);
    // Releasing Escape brings a maximised window back to its normal size. A second release must
    // leave it there and not toggle it back.
    QTest::keyRelease(window, Qt::Key_Escape);
    QVERIFY(!window->maximised());
    QTest::keyRelease(window, Qt::Key_Escape);
    QVERIFY(!window->maximised());
    window->CloseInteractivePreview();
    delete window;
    // The hook is global to the process, so it is cleared for the tests that follow.
    SetChildStartHook(nullptr);
  }
};

QTEST_MAIN(ConfigSheetTest)
#include "config_sheet_qtest.moc"
