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

// imbrix [--preset NAME] [FOLDER | FILE...]: the paths given, absolute, as the system spells
// them. A file manager may give "file:" addresses.
std::vector<std::string> PathsOfArguments(const QStringList& arguments, QString& preset) {
  std::vector<std::string> paths;
  qsizetype first = 1;
  if (arguments.size() > 2 && arguments[1] == "--preset") {
    preset = arguments[2];
    first = 3;
  }
  for (qsizetype i = first; i < arguments.size(); ++i) {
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
  QGuiApplication::setDesktopFileName(IMBRIX_APP_ID);
  QString preset;
  const std::vector<std::string> paths = PathsOfArguments(QApplication::arguments(), preset);
  // What the open window is handed: the preset first where one is asked for (absolute paths
  // never begin with "--").
  std::vector<std::string> handed = paths;
  if (!preset.isEmpty()) handed.insert(handed.begin(), {"--preset", preset.toStdString()});
  imbrix::OneWindow oneWindow;
  // The open window has them. Without paths, a start is a window as it always was (and the one
  // that takes later hand-overs where none is open).
  if (oneWindow.HandOver(paths.empty() ? paths : handed)) return 0;
  imbrix::TfrmMain frmMain;
  imbrix::TfrmAboutBox frmAboutBox(&frmMain);
  frmMain.SetAboutBox(&frmAboutBox);
  const auto open = [&frmMain](std::vector<std::string> opened) {
    if (opened.size() >= 2 && opened.front() == "--preset") {
      frmMain.ApplyPresetNamed(opened[1]);
      opened.erase(opened.begin(), opened.begin() + 2);
    }
    frmMain.OpenPaths(opened);
  };
  open(handed);
  oneWindow.Listen([&frmMain, &frmAboutBox, &open](std::vector<std::string> opened) {
    open(std::move(opened));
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
