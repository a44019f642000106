// The Video Mode page. Each change of a stored mode goes through `velmo video`, which owns
// the mode record; the page then lists the devices again to show what is stored.
#include "config/video_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/help.h"
#include "config/sheet_model.h"
#include "displays/registry_settings.h"

namespace velmo::config {

namespace {

// Shows devices and modes from a parsed text listing and turns button clicks into commands for a
// child process. Refill runs the "list" command, replaces listing_ and fills the widgets from it;
// FillDevice shows one device of it. Combo box and list rows are used directly as indexes into
// listing_, so widgets and listing must be refilled together. A test run stores the chosen mode
// temporarily, and TestEnded puts the former one back.
constexpr int kVideoCommandMs = 5000;

// Reads four consecutive fields from `at`: bits, width, height, frequency. A missing or
// non-numeric field becomes 0.
ListedMode ParseMode(const QStringList& f, int at) {
  ListedMode m;
  m.bits = f.value(at).toUInt();
  m.width = f.value(at + 1).toUInt();
  m.height = f.value(at + 2).toUInt();
  m.frequency = f.value(at + 3).toUInt();
  return m;
}

}  // namespace

// Lines are told apart by their first field; unknown or too short ones are skipped. A "mode" line
// belongs to the last "device" line before it and is dropped when there is none. Only a "monitors"
// line sets ok.
VideoListing ParseVideoListing(const QString& output) {
  VideoListing listing;
  for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
    // Empty fields are kept here, so a device without a description still has its current mode in
    // field 3.
    const QStringList f = line.split('\t');
    if (f.front() == "monitors" && f.size() >= 2) {
      listing.monitors = f[1].toInt();
      listing.ok = true;
    } else if (f.front() == "device" && f.size() >= 9) {
      ListedDevice d;
      d.name = f[1];
      d.description = f[2];
      d.currentText = f[3];
      d.storedText = f[4];
      // Fields 5 to 8 hold the stored mode's numbers, hence the minimum of 9 fields; its text
      // comes from field 4.
      d.stored = ParseMode(f, 5);
      d.stored.text = f[4];
      d.hasStored = d.storedText != "Default";
      listing.devices.push_back(d);
    } else if (f.front() == "mode" && f.size() >= 6 && !listing.devices.empty()) {
      ListedMode m = ParseMode(f, 1);
      m.text = f[5];
      listing.devices.back().modes.push_back(m);
    }
  }
  return listing;
}

VideoModePage::VideoModePage(SheetModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Display device:", this), 0, 0);
  devices_ = new QComboBox(this);
  layout->addWidget(devices_, 0, 1, 1, 2);
  layout->addWidget(new QLabel("Available video modes for device:", this), 1, 0);
  modes_ = new QListWidget(this);
  modes_->setFont(QFont("monospace"));
  layout->addWidget(modes_, 2, 0, 5, 1);
  auto* middle = new QVBoxLayout;
  auto* set = AddButton("-->   Set   -->");
  auto* clear = AddButton("&Clear (use default mode)");
  auto* test = AddButton("&Test Video Mode Settings");
  middle->addWidget(set);
  middle->addWidget(clear);
  middle->addWidget(test);
  middle->addStretch(1);
  layout->addLayout(middle, 2, 1, 5, 1);
  layout->addWidget(new QLabel("Default mode for device:", this), 1, 2);
  default_ = new QLabel(this);
  default_->setFont(QFont("monospace"));
  layout->addWidget(default_, 2, 2);
  layout->addWidget(new QLabel("Run screen saver in:", this), 3, 2);
  run_ = new QLabel(this);
  run_->setFont(QFont("monospace"));
  layout->addWidget(run_, 4, 2);
  auto* speed = AddButton("Optimize for &Speed");
  auto* colour = AddButton("Optimize for C&olor");
  auto* autoRow = new QHBoxLayout;
  autoRow->addWidget(speed);
  autoRow->addWidget(colour);
  layout->addLayout(autoRow, 5, 2);
  explanation_ = new QLabel(this);
  explanation_->setWordWrap(true);
  layout->addWidget(explanation_, 6, 2);
  primaryOnly_ = new QCheckBox("Display animation only on primary monitor", this);
  layout->addWidget(primaryOnly_, 7, 0, 1, 2);
  auto* help = AddButton("Help");
  layout->addWidget(help, 7, 2, Qt::AlignRight);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(6, 1);

  // The activated signal comes only from the user's choice, not from setCurrentIndex, which is why
  // Refill calls FillDevice itself.
  connect(devices_, &QComboBox::activated, this, [this](int index) {
    modes_->clearSelection();
    // FillDevice restores the current row, so without this reset row 3 of the old device would
    // select row 3 of the new one.
    modes_->setCurrentRow(-1);
    FillDevice(index);
  });
  connect(set, &QPushButton::clicked, this, &VideoModePage::SetSelected);
  connect(clear, &QPushButton::clicked, this, [this] {
    if (devices_->currentIndex() < 0) return;
    Run({"clear", devices_->currentData().toString()});
    Refill();
  });
  connect(test, &QPushButton::clicked, this, [this] {
    const int d = devices_->currentIndex(), m = modes_->currentRow();
    // A click during a running test is ignored; otherwise the test mode could replace the mode
    // kept for restoring.
    if (d < 0 || m < 0 || testing_) return;
    const ListedDevice& device = listing_.devices[d];
    testing_ = true;
    testDevice_ = device.name;
    testHadStored_ = device.hasStored;
    // The former mode is copied before StoreMode overwrites the stored one. No Refill follows
    // here; TestEnded does that.
    testStored_ = device.stored;
    StoreMode(device.name, device.modes[m]);
    emit testRequested();
  });
  connect(speed, &QPushButton::clicked, this, [this] {
    Run({"auto", "8"});
    Refill();
  });
  connect(colour, &QPushButton::clicked, this, [this] {
    Run({"auto", "24"});
    Refill();
  });
  connect(primaryOnly_, &QCheckBox::toggled, this, [this](bool on) {
    model_.ctx().settings.primaryOnly = on ? 1 : 0;
    // Saved at once on each toggle, with no separate store step for this page.
    SaveRegistrySettings(model_.ctx());
  });
  connect(help, &QPushButton::clicked, this, [this] { OpenHelp(model_, HelpTopic::VideoMode); });
}

QPushButton* VideoModePage::AddButton(const QString& caption) {
  auto* b = new QPushButton(caption, this);
  buttons_.push_back(b);
  return b;
}

QPushButton* VideoModePage::button(const QString& caption) const {
  for (QPushButton* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

// Runs one command and waits for it. True needs a normal exit with code 0 within the time limit;
// the output is handed over on failure too.
bool VideoModePage::Run(const QStringList& args, QString* output) {
  QString text;
  bool ok = false;
  if (runVideo) {
    ok = runVideo(args, &text);
  } else {
    QProcess process;
    process.start(QString::fromStdString(model_.options().programPath),
                  QStringList{"video"} + args);
    ok = process.waitForFinished(kVideoCommandMs) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
    // After a timeout the child still runs, so it is killed and given a second to end before its
    // output is read.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(1000);
    }
    text = QString::fromLocal8Bit(process.readAllStandardOutput());
  }
  if (output != nullptr) *output = text;
  return ok;
}

void VideoModePage::Refill() {
  // Read before the combo box is cleared, since clearing it loses the chosen device.
  const QString chosen = devices_->currentData().toString();
  QString output;
  // A failed command gives an empty listing, which takes the unusable branch below.
  listing_ = Run({"list"}, &output) ? ParseVideoListing(output) : VideoListing{};
  // Set even when listing failed, so showing the page again does not start another child.
  filled_ = true;
  devices_->clear();
  const bool usable = listing_.ok && !listing_.devices.empty();
  for (QWidget* w : {static_cast<QWidget*>(devices_), static_cast<QWidget*>(modes_)})
    w->setEnabled(usable);
  for (QPushButton* b : buttons_)
    if (b->text() != "Help") b->setEnabled(usable);
  primaryOnly_->setVisible(listing_.monitors >= 2);
  {
    // Without the blocker, setChecked could emit toggled and save the settings during a mere
    // refresh.
    const QSignalBlocker block(primaryOnly_);
    primaryOnly_->setChecked(model_.ctx().settings.primaryOnly != 0);
  }
  if (!usable) {
    modes_->clear();
    default_->clear();
    run_->setText("Default");
    explanation_->setText(
        "Changing the video mode is not supported here: no display could be opened to list its "
        "modes. The saver runs in the current mode.");
    return;
  }
  explanation_->clear();
  int index = 0;
  for (size_t i = 0; i < listing_.devices.size(); ++i) {
    const ListedDevice& d = listing_.devices[i];
    // The item's data is the device name, which the commands need, whatever text is shown. Items
    // are added in listing order, so item i is devices[i].
    devices_->addItem(d.description.isEmpty() ? d.name : d.description, d.name);
    // When the chosen device is gone, index stays 0 and the first device is shown.
    if (d.name == chosen) index = static_cast<int>(i);
  }
  devices_->setCurrentIndex(index);
  FillDevice(index);
}

void VideoModePage::FillDevice(int index) {
  // Taken before clear() resets it, so the selection survives a refill; it is dropped when the new
  // list is shorter.
  const int row = modes_->currentRow();
  modes_->clear();
  if (index < 0 || index >= static_cast<int>(listing_.devices.size())) return;
  const ListedDevice& d = listing_.devices[index];
  for (const ListedMode& m : d.modes) modes_->addItem(m.text);
  if (row >= 0 && row < modes_->count()) modes_->setCurrentRow(row);
  default_->setText(d.currentText);
  run_->setText(d.hasStored ? d.storedText : "Default");
}

// Arguments follow the order ParseMode reads: 1280 x 1024 at 32 bits and 60 Hz becomes "set DEVICE
// 32 1280 1024 60".
void VideoModePage::StoreMode(const QString& device, const ListedMode& mode) {
  Run({"set", device, QString::number(mode.bits), QString::number(mode.width),
       QString::number(mode.height), QString::number(mode.frequency)});
  emit modeChanged();
}

void VideoModePage::SetSelected() {
  const int d = devices_->currentIndex(), m = modes_->currentRow();
  // Both are -1 when nothing is selected.
  if (d < 0 || m < 0) return;
  StoreMode(listing_.devices[d].name, listing_.devices[d].modes[m]);
  Refill();
}

void VideoModePage::TestEnded() {
  if (!testing_) return;
  // Cleared before StoreMode emits modeChanged, so a handler that leads back here finds no test to
  // end.
  testing_ = false;
  // A device that had no stored mode gets its entry cleared rather than a mode written.
  if (testHadStored_)
    StoreMode(testDevice_, testStored_);
  else
    Run({"clear", testDevice_});
  Refill();
}

void VideoModePage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The first listing waits until the page is shown, so building the page starts no child process.
  if (!filled_) Refill();
}

}  // namespace velmo::config
