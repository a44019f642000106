// Entry of the configuration sheet, called by `velmo` (no argument, /c) through dlopen.
// One sheet per user and settings folder: a second start asks the open one to come to the
// front and returns at once.
#include <unistd.h>
#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "config/property_sheet.h"
#include "config/sheet_model.h"
#include "platform/program_files.h"

namespace velmo::config {

namespace {

// Keyed by the user and the settings folder, so that separate settings never meet.
QString InstanceName() {
  // An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u the key text is then
  // "/home/u/.config"; with HOME unset as well it is "/.config".
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const QByteArray where = configHome != nullptr && *configHome != '\0'
                               ? QByteArray(configHome)
                               : QByteArray(home != nullptr ? home : "") + "/.config";
  const QByteArray hash = QCryptographicHash::hash(where, QCryptographicHash::Sha1).toHex();
  // The first 16 of the 40 hex digits (64 bits) keep the socket name short and free of slashes.
  // The user id keeps two users apart even when both use the same folder text.
  return QString("velmo-config-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash.left(16)));
}

// True means that an open sheet took the connection, and the caller then leaves. The write is best
// effort: the other side raises its window on the connection itself and does not read the text.
bool AskTheOpenSheet(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(500)) return false;
  socket.write("raise\n");
  socket.flush();
  // No event loop runs yet, so the bytes are pushed out here before the socket is destroyed on
  // return.
  socket.waitForBytesWritten(500);
  return true;
}

QString ProgramPath(char** argv) {
  const std::filesystem::path folder = ProgramFolder();
  if (!folder.empty() && std::filesystem::exists(folder / "velmo"))
    return QString::fromStdString((folder / "velmo").string());
  return QString::fromLocal8Bit(argv[0]);
}

SheetOptions InteractiveOptions(const QString& program) {
  SheetOptions options;
  options.programPath = program.toStdString();
  // The parent window is looked up when the question is asked, not when the options are made.
  // Closing the box without choosing Yes counts as No.
  options.ask = [](const std::string& caption, const std::string& text, QuestionIcon icon) {
    QMessageBox box(icon == QuestionIcon::Warning    ? QMessageBox::Warning
                    : icon == QuestionIcon::Question ? QMessageBox::Question
                                                     : QMessageBox::Information,
                    QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    return box.exec() == QMessageBox::Yes;
  };
  options.tell = [](const std::string& caption, const std::string& text) {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(caption),
                         QString::fromStdString(text));
  };
  return options;
}

int RunSheet(int argc, char** argv) {
  // Previews embed X11 windows: the sheet itself runs on X11 (XWayland on Wayland).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  // Without this test Qt would abort the process inside the QApplication constructor; this way the
  // caller gets a message and status 1.
  if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr,
                 "velmo: the configuration sheet needs an X11 display, and DISPLAY is not set\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("velmo");
  const QString instance = InstanceName();
  if (AskTheOpenSheet(instance)) return 0;
  // Nobody answered, so a socket file still there is a leftover, and it would make listen() fail.
  // Doing this before asking would cut off a sheet that is still open.
  QLocalServer::removeServer(instance);
  QLocalServer server;
  // The option takes effect only if it is set before listen().
  server.setSocketOptions(QLocalServer::UserAccessOption);
  server.listen(instance);

  SheetModel model(InteractiveOptions(ProgramPath(argv)));
  model.ctx().services.screenBits = [](const Engine&) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->depth() : 24;
  };
  std::string error;
  if (!model.Open(&error)) {
    std::fprintf(stderr, "velmo: the configuration sheet cannot start: %s\n", error.c_str());
    return 1;
  }
  PropertySheet sheet(model);
  // One signal can stand for several waiting connections, so the queue is emptied. Passing the
  // sheet as context ends the connection when the sheet is destroyed, which happens before the
  // server goes.
  QObject::connect(&server, &QLocalServer::newConnection, &sheet, [&server, &sheet] {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      sheet.showNormal();
      sheet.raise();
      sheet.activateWindow();
    }
  });
  sheet.show();
  const int result = sheet.exec();
  // Cancel is a normal end too: the model learns of it through the argument, while the exit status
  // stays 0.
  model.Close(result == QDialog::Accepted);
  return 0;
}

}  // namespace

}  // namespace velmo::config

// C linkage keeps the name unmangled and the visibility attribute exports it, so that a lookup by
// name after dlopen finds it.
extern "C" __attribute__((visibility("default"))) int velmo_config_main(int argc, char** argv) {
  return velmo::config::RunSheet(argc, argv);
}
