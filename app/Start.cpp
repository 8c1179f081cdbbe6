#include <QApplication>
#include <QIcon>

#include "about/About.h"
#include "app/Main.h"
#include "platform/Console.h"
#include "platform/SystemMemory.h"
#include "widgets/ErrorBox.h"

int main(int argc, char** argv) {
  imbrix::KeepStandardStreamsOpen();
  imbrix::KeepFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(imbrix::kApplicationTitle);
  QApplication::setWindowIcon(QIcon(":/imbrix-48.png"));
  imbrix::TfrmMain frmMain;
  imbrix::TfrmAboutBox frmAboutBox(&frmMain);
  frmMain.SetAboutBox(&frmAboutBox);
  frmMain.show();
  return app.exec();
}
