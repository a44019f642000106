// The Video Mode page: the monitors and the modes each offers, the mode the saver runs in per
// device, the automatic choice for speed or colour, a test run with the chosen mode, and
// "Display animation only on primary monitor" with two or more monitors. The modes come
// from `velmo video`, run as a child so that SDL's video system never starts beside Qt.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velmo::config {

class SheetModel;

struct ListedMode {
  uint32_t bits = 0, width = 0, height = 0, frequency = 0;
  QString text;  // ModeText
};

struct ListedDevice {
  QString name;         // "\\.\Display1"
  QString description;  // the monitor's name
  QString currentText;  // the mode it runs in now
  QString storedText;   // the saver's mode, or "Default"
  bool hasStored = false;
  ListedMode stored;
  std::vector<ListedMode> modes;
};

struct VideoListing {
  bool ok = false;
  int monitors = 0;
  std::vector<ListedDevice> devices;
};

// Reads the lines of `velmo video list`.
VideoListing ParseVideoListing(const QString& output);

class VideoModePage : public QWidget {
  Q_OBJECT
 public:
  VideoModePage(SheetModel& model, QWidget* parent = nullptr);

  // Lists the devices again, keeping the chosen one.
  void Refill();
  // The sheet is active again after a test run: puts back the mode kept before it.
  void TestEnded();

  QComboBox* deviceBox() const { return devices_; }
  QListWidget* modeList() const { return modes_; }
  QLabel* defaultText() const { return default_; }
  QLabel* runText() const { return run_; }
  QCheckBox* primaryOnlyBox() const { return primaryOnly_; }
  QPushButton* button(const QString& caption) const;

  // Runs `velmo video ARGS`: true with its output when it succeeded. Tests replace it.
  std::function<bool(const QStringList& args, QString* output)> runVideo;

 signals:
  void testRequested();
  void modeChanged();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QPushButton* AddButton(const QString& caption);
  bool Run(const QStringList& args, QString* output = nullptr);
  void FillDevice(int index);
  void SetSelected();
  void StoreMode(const QString& device, const ListedMode& mode);

  SheetModel& model_;
  VideoListing listing_;
  QComboBox* devices_;
  QListWidget* modes_;
  QLabel* default_;
  QLabel* run_;
  QLabel* explanation_;
  QCheckBox* primaryOnly_;
  std::vector<QPushButton*> buttons_;
  bool filled_ = false;
  // Kept during a test run: the device and its stored mode (or none).
  bool testing_ = false;
  QString testDevice_;
  bool testHadStored_ = false;
  ListedMode testStored_;
};

}  // namespace velmo::config
