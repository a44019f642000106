// The Edit Displays page: the display tree with its menu, the pane of the chosen item (the
// control editor for a module), "Clear", Save, Save As and the interactive preview.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/control_editor.h"
#include "config/help.h"
#include "config/interactive_preview.h"
#include "config/pages.h"
#include "config/palette_page.h"
#include "config/sequence_page.h"
#include "config/sheet_model.h"

namespace velmo::config {

namespace {

// The values double as page indexes of the stacked widget: ItemChosen passes them straight to
// setCurrentIndex. Their order must match the addWidget calls in the constructor.
enum Pane {
  kRootPane,
  kPalettePane,
  kModulesPane,
  kEditorPane,
  kLaterPane,
  kDesignerPane,
  kSequencerPane
};
constexpr int kPaneRole = Qt::UserRole;
// Holds the address of the item's module record as a number; items that are not modules leave it
// unset, which reads back as null.
constexpr int kRecordRole = Qt::UserRole + 1;

QLabel* InfoLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  label->setMargin(12);
  return label;
}

}  // namespace

EditPage::EditPage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Display:", this));
  combo_ = new QComboBox(this);
  combo_->setMinimumWidth(260);
  top->addWidget(combo_, 1);
  layout->addLayout(top);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setFixedWidth(200);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  left->addWidget(tree_, 1);
  auto* menuButton = new QPushButton("Menu...", this);
  left->addWidget(menuButton);
  body->addLayout(left);

  panes_ = new QStackedWidget(this);
  rootInfo_ = InfoLabel("", panes_);
  paletteInfo_ = InfoLabel(
      "The palettes of the display's planes. Each Plane module sets the colours of its plane; "
      "choose \"Custom\" to design a palette of your own.",
      panes_);
  moduleInfo_ = InfoLabel(
      "The modules of the display, drawn in this order. Choose a module to edit its controls; "
      "use the menu to add modules.",
      panes_);
  editor_ = new ControlEditor(model, panes_);
  laterInfo_ = InfoLabel("", panes_);
  // Added in the order of the Pane values. A page inserted in the middle without a matching value
  // would make tree items open the wrong pane.
  panes_->addWidget(rootInfo_);
  panes_->addWidget(paletteInfo_);
  panes_->addWidget(moduleInfo_);
  panes_->addWidget(editor_);
  panes_->addWidget(laterInfo_);
  designer_ = new PalettePage(model, panes_);
  sequencer_ = new SequencePage(model, panes_);
  panes_->addWidget(designer_);
  panes_->addWidget(sequencer_);
  body->addWidget(panes_, 1);
  layout->addLayout(body, 1);

  auto* bottom = new QHBoxLayout;
  clear_ = new QCheckBox("Clear", this);
  name_ = new QLineEdit(this);
  name_->setMaxLength(127);
  auto* save = new QPushButton("&Save", this);
  auto* saveAs = new QPushButton("Save &As...", this);
  interactiveButton_ = new QPushButton("Interactive...", this);
  auto* help = new QPushButton("Help", this);
  bottom->addWidget(clear_);
  bottom->addWidget(new QLabel("Name:", this));
  bottom->addWidget(name_, 1);
  bottom->addWidget(save);
  bottom->addWidget(saveAs);
  bottom->addWidget(interactiveButton_);
  bottom->addWidget(help);
  layout->addLayout(bottom);

  // activated comes only from a choice by the user, so refilling the list in code does not switch
  // displays.
  connect(combo_, &QComboBox::activated, this, &EditPage::Choose);
  // Also comes when code sets the current item; SelectModule relies on that to open the editor.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ItemChosen(item); });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu is built anew each time because its module types, their enabled state and the
    // plug-in list depend on the model at that moment. exec() returns once the menu has closed,
    // and the menu is then released.
    QMenu* menu = BuildMenu(this);
    menu->exec(tree_->viewport()->mapToGlobal(at));
    menu->deleteLater();
  });
  connect(menuButton, &QPushButton::clicked, this, [this, menuButton] {
    QMenu* menu = BuildMenu(this);
    menu->exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    menu->deleteLater();
  });
  connect(clear_, &QCheckBox::toggled, this, [this](bool on) {
    model_.SetClearFirst(on);
    Edited();
  });
  connect(save, &QPushButton::clicked, this, &EditPage::Save);
  connect(saveAs, &QPushButton::clicked, this, [this] {
    QStringList files;
    // If chooseFiles is set it replaces the file dialog. It gets false here for saving and true in
    // Import for opening; only the first name it returns is used here.
    if (chooseFiles) {
      files = chooseFiles(false);
    } else {
      const QString start = QString::fromLocal8Bit(model_.ctx().folders.settings) + "/" +
                            QString::asprintf("%s.VLM", model_.CurrentName().c_str());
      const QString file = QFileDialog::getSaveFileName(this, "Save As", start, "*.VLM");
      if (!file.isEmpty()) files << file;
    }
    if (!files.isEmpty()) SaveAs(files.front());
  });
  connect(interactiveButton_, &QPushButton::clicked, this, &EditPage::ToggleInteractive);
  connect(help, &QPushButton::clicked, this, [this] {
    const int pane = panes_->currentIndex();
    // The editor and the sequencer share one topic; panes not named here, such as the list of
    // modules, get the general one.
    HelpTopic topic = pane == kEditorPane || pane == kSequencerPane ? HelpTopic::Modules
                      : pane == kDesignerPane                       ? HelpTopic::PaletteCustom
                      : pane == kPalettePane                        ? HelpTopic::PaletteStandard
                      : pane == kRootPane                           ? HelpTopic::CreateDisplay
                                                                    : HelpTopic::EditDisplays;
    OpenHelp(model_, topic);
  });
  connect(editor_, &ControlEditor::changed, this, &EditPage::Edited);
  connect(designer_, &PalettePage::changed, this, &EditPage::Edited);
  connect(sequencer_, &SequencePage::changed, this, &EditPage::Edited);
  // A null record asks for a test of the whole display, while the editor's own test button passes
  // its module.
  connect(sequencer_, &SequencePage::testRequested, this, [this] { emit testRequested(nullptr); });
  connect(editor_, &ControlEditor::testModuleRequested, this, &EditPage::testRequested);
  connect(editor_, &ControlEditor::testAllRequested, this, [this] { emit testRequested(nullptr); });
  connect(editor_, &ControlEditor::helpRequested, this,
          [this] { OpenHelp(model_, HelpTopic::Modules); });
  Refresh();
}

EditPage::~EditPage() {
  // A local copy is used because the closed signal sets interactive_ to null. The window was made
  // without a parent, so it is not deleted along with this page.
  if (InteractivePreview* window = interactive_) {
    window->CloseInteractivePreview();
    delete window;
  }
}

// Brings the page in line with the model after another display was loaded or the name changed. It
// ends with the root item selected, so an open module editor is left.
void EditPage::Refresh() {
  FillDisplayCombo(combo_, model_);
  name_->setText(QString::fromStdString(model_.CurrentName()));
  {
    // Without the blocker, setting the box would run the toggled handler and report an edit that
    // nobody made.
    const QSignalBlocker block(clear_);
    clear_->setChecked(model_.ctx().clearFirst != 0);
  }
  RebuildTree();
}

void EditPage::RebuildTree() {
  // Clearing and filling the tree would otherwise raise currentItemChanged for items that are
  // going away or have no data yet.
  const QSignalBlocker block(tree_);
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, {QString::fromStdString(model_.CurrentName())});
  root->setData(0, kPaneRole, kRootPane);
  auto* palette = new QTreeWidgetItem(root, {"Palette"});
  palette->setData(0, kPaneRole, kPalettePane);
  auto* custom = new QTreeWidgetItem(palette, {"Custom"});
  custom->setData(0, kPaneRole, kDesignerPane);
  auto* modules = new QTreeWidgetItem(root, {"Modules"});
  modules->setData(0, kPaneRole, kModulesPane);
  ForEachModule(model_.ctx().lists, [&](ModuleRecord* r) {
    auto* item = new QTreeWidgetItem(modules, {QString::fromLatin1(r->name)});
    item->setData(0, kPaneRole, r->type == ModuleType::Sequencer ? kSequencerPane : kEditorPane);
    // The address is good only while the record stays in the model's lists, so the tree has to be
    // rebuilt after records are added, removed or replaced.
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
  });
  tree_->expandAll();
  tree_->setCurrentItem(root);
  // Called by hand because the signals are still blocked. Choosing the root also hands the editor
  // a null module, so it lets go of a record that may belong to the display before.
  ItemChosen(root);
}

// Single path from a tree item to its pane: the data on the item decides which pane is shown and
// which module the editor gets.
void EditPage::ItemChosen(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int pane = item->data(0, kPaneRole).toInt();
  auto* record = reinterpret_cast<ModuleRecord*>(item->data(0, kRecordRole).value<quintptr>());
  if (pane == kRootPane)
    rootInfo_->setText(QString("The display \"%1\". Give it a name below and save it, or choose "
                               "an item of the tree to edit it.")
                           .arg(QString::fromStdString(model_.CurrentName())));
  if (pane == kDesignerPane) designer_->Open();
  if (pane == kSequencerPane) sequencer_->Open();
  // On every other pane the editor is emptied, so it holds a record only while it is on screen.
  editor_->ShowModule(pane == kEditorPane ? record : nullptr);
  panes_->setCurrentIndex(pane);
}

// Expects a record that is not null: items without a record also read as null, so null would match
// the root. If nothing matches, the selection stays as it is.
void EditPage::SelectModule(ModuleRecord* record) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (reinterpret_cast<ModuleRecord*>((*it)->data(0, kRecordRole).value<quintptr>()) == record) {
      tree_->setCurrentItem(*it);
      return;
    }
}

// The caller owns the menu and must release it after use. The actions work on this page directly,
// so the caller needs no result from exec().
QMenu* EditPage::BuildMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction("&Import *.VLM File(s)...", this, &EditPage::Import);
  menu->addAction("&Delete current display", this, [this] {
    // False means that nothing was deleted, and the page stays as it is.
    if (!model_.DeleteCurrentDisplay()) return;
    Refresh();
    emit displayChanged();
  });
  QMenu* add = menu->addMenu("&Add Module");
  for (size_t t = 0; t < kModuleTypeCount; ++t) {
    const ModuleType type = TypeAt(t);
    if (type == ModuleType::PlugIn) {
      const std::vector<std::string> libraries = model_.PlugInLibraries();
      // With no plug-in library the submenu is left out rather than shown empty.
      if (libraries.empty()) continue;
      QMenu* plugIns = add->addMenu("Plug-Ins");
      for (const std::string& library : libraries)
        plugIns->addAction(QString::fromStdString(library), this, [this, library] {
          if (ModuleRecord* r = model_.AddPlugIn(library)) {
            // The order matters: the rebuild creates the item for the new record and selects the
            // root, and only then can the new item be found and selected.
            RebuildTree();
            SelectModule(r);
            Edited();
          }
        });
      continue;
    }
    // Types that are not offered are left out, while offered ones that cannot be added right now
    // stay visible but greyed.
    if (!SheetModel::OfferedInAddMenu(type)) continue;
    QAction* action = add->addAction(QString::fromLatin1(ModuleTypeName(type)), this,
                                     [this, type] { AddType(type); });
    action->setEnabled(model_.AddMenuTypeEnabled(type));
  }
  return menu;
}

void EditPage::AddType(ModuleType type) {
  ModuleRecord* record = model_.AddModuleOfType(type);
  // A null record means that nothing was added, so neither the tree nor the edited state is
  // touched.
  if (record == nullptr) return;
  RebuildTree();
  SelectModule(record);
  Edited();
}

void EditPage::Import() {
  QStringList files;
  if (chooseFiles)
    files = chooseFiles(true);
  else
    files = QFileDialog::getOpenFileNames(this, "Import", QString(), "*.VLM");
  if (files.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toLocal8Bit().toStdString());
  // If not a single file was imported, the page keeps its display and its selection.
  if (model_.ImportFiles(paths) == 0) return;
  Refresh();
  emit displayChanged();
}

void EditPage::Choose(int index) {
  const std::string name = combo_->itemText(index).toStdString();
  // Picking the current display again does nothing unless it has changes; then it goes on to
  // ChooseDisplay like any other choice.
  if (name == model_.CurrentName() && !model_.modified()) return;
  if (!model_.ChooseDisplay(name)) {
    // The box already shows the name just picked, so it is filled again to go back to the model's
    // display.
    FillDisplayCombo(combo_, model_);
    return;
  }
  Refresh();
  if (interactive_ != nullptr) interactive_->RefreshPreviewSoon();
  emit displayChanged();
}

// Common end of every edit inside the display. displayEdited reports changed contents, whereas
// displayChanged follows loading, importing, saving or deleting a display.
void EditPage::Edited() {
  if (interactive_ != nullptr) interactive_->RefreshPreviewSoon();
  emit displayEdited();
}

// The name comes from the edit field, not from the model, so typing a new name takes effect only
// here. If saving fails, the typed text stays; after success Refresh brings the name into the list
// and the tree.
void EditPage::Save() {
  if (!model_.Save(name_->text().toLocal8Bit().toStdString())) return;
  Refresh();
  emit displayChanged();
}

void EditPage::SaveAs(const QString& path) {
  if (!model_.SaveAs(path.toLocal8Bit().toStdString())) return;
  Refresh();
  emit displayChanged();
}

// Closing does not clear interactive_ here; the handler of the closed signal does, which also
// covers a window closed by the user.
void EditPage::ToggleInteractive() {
  if (interactive_ != nullptr) {
    interactive_->CloseInteractivePreview();
    return;
  }
  interactive_ = new InteractivePreview(model_);
  // Connected before Open(), so that a close from then on resets the pointer.
  connect(interactive_, &InteractivePreview::closed, this, [this] { interactive_ = nullptr; });
  interactive_->Open();
}

}  // namespace velmo::config
