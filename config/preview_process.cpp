// Saver child processes. A stopped child is handed to a timer that kills it when it outlives
// its grace time, and deletes itself once it has ended, so the sheet never waits for one.
#include "config/preview_process.h"

#include <QTimer>

namespace velmo::config {

namespace {

constexpr int kStopGraceMs = 1000;

ChildStartHook& StartHook() {
  static ChildStartHook hook;
  return hook;
}

void Retire(QProcess* process) {
  if (process == nullptr) return;
  QObject::disconnect(process, nullptr, nullptr, nullptr);
  process->setParent(nullptr);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->terminate();
  QPointer<QProcess> guard(process);
  QTimer::singleShot(kStopGraceMs, [guard] {
    if (guard && guard->state() != QProcess::NotRunning) guard->kill();
  });
}

}  // namespace

void SetChildStartHook(ChildStartHook hook) {
  StartHook() = std::move(hook);
}

QStringList PreviewArguments(unsigned long long windowId) {
  return {QString("/P%1").arg(windowId)};
}

SaverChild::SaverChild(QObject* parent) : QObject(parent) {}

SaverChild::~SaverChild() {
  // Closing the sheet: the child gets its grace time, then it is killed.
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(kStopGraceMs)) {
      process_->kill();
      process_->waitForFinished(kStopGraceMs);
    }
  }
}

void SaverChild::Start(const QString& program, const QStringList& args) {
  Stop();
  if (StartHook()) StartHook()(program, args);
  auto* process = new QProcess(this);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(process, &QProcess::started, this, &SaverChild::started);
  connect(process, &QProcess::finished, this, &SaverChild::finished);
  connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) emit finished();
  });
  process_ = process;
  process->start(program, args);
}

void SaverChild::Stop() {
  Retire(process_.data());
  process_ = nullptr;
}

bool SaverChild::running() const {
  return process_ && process_->state() != QProcess::NotRunning;
}

qint64 SaverChild::pid() const {
  return process_ ? process_->processId() : 0;
}

}  // namespace velmo::config
