// Saver processes started by the sheet: a preview (`velmo /P<ID>`) drawing into a native
// window of ours, and the test runs (`velmo /S FILE`). Nothing here waits on a child in the
// window thread: stopping asks the child to end and kills it 1000 ms later if it has not.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <functional>

namespace velmo::config {

// Every start of a child is also reported here, for tests (program, arguments).
using ChildStartHook = std::function<void(const QString& program, const QStringList& args)>;
void SetChildStartHook(ChildStartHook hook);

class SaverChild : public QObject {
  Q_OBJECT
 public:
  explicit SaverChild(QObject* parent = nullptr);
  ~SaverChild() override;

  // Starts `program args`; a running child is stopped first.
  void Start(const QString& program, const QStringList& args);
  // Asks the child to end (it keeps running on its own until it does; killed after 1000 ms).
  void Stop();
  bool running() const;
  qint64 pid() const;

 signals:
  void started();
  void finished();

 private:
  QPointer<QProcess> process_;
};

// The command line of a preview into window `windowId`: "/P<ID>" in decimal.
QStringList PreviewArguments(unsigned long long windowId);

}  // namespace velmo::config
