#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QUrl>

#include "about/About.h"
#include "app/Main.h"
#include "app/OneWindow.h"
#include "platform/Console.h"
#include "platform/SystemMemory.h"
#include "widgets/ErrorBox.h"

namespace {

// imbrix [FOLDER | FILE...]: the paths given, absolute, as the system spells them. A file
// manager may give "file:" addresses.
std::vector<std::string> PathsOfArguments(const QStringList& arguments) {
  std::vector<std::string> paths;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString path = arguments[i];
    if (path.startsWith("file:")) path = QUrl(path).toLocalFile();
    if (path.isEmpty()) continue;
    path = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    paths.push_back(QFile::encodeName(path).toStdString());
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  imbrix::KeepStandardStreamsOpen();
  imbrix::KeepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(imbrix::kApplicationTitle);
  QApplication::setWindowIcon(QIcon(":/imbrix-48.png"));
  const std::vector<std::string> paths = PathsOfArguments(QApplication::arguments());
  imbrix::OneWindow oneWindow;
  if (oneWindow.HandOver(paths)) return 0;  // the open window has them
  imbrix::TfrmMain frmMain;
  imbrix::TfrmAboutBox frmAboutBox(&frmMain);
  frmMain.SetAboutBox(&frmAboutBox);
  frmMain.OpenPaths(paths);
  oneWindow.Listen([&frmMain, &frmAboutBox](std::vector<std::string> opened) {
    frmMain.OpenPaths(opened);
    if (frmMain.isMinimized()) frmMain.showNormal();
    // To the front from the file manager, the box or dialog open over the window first; a
    // window the user is at keeps its focus.
    if (QApplication::activeWindow() != nullptr) return;
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr)
      front = frmAboutBox.isVisible() ? static_cast<QWidget*>(&frmAboutBox) : &frmMain;
    front->raise();
    front->activateWindow();
  });
  frmMain.show();
  return app.exec();
}
