// Renders the main window idle, during a run (at a replace question) and with the About box,
// into PNG files, on the offscreen platform. Usage: make-screenshots OUTPUT_FOLDER PHOTO_FOLDER
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <cstdio>

#include "app/Main.h"
#include "platform/MessageBox.h"
#include "tests/support/RecordingDesktop.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argv[1];
  const QString photos = argv[2];
  imbrix::test::RecordingDesktop desktop;
  imbrix::TfrmMain window(QString(out + "/screenshot.ini").toStdString(), desktop);
  imbrix::TfrmAboutBox about(&window);
  window.deSource->SetText(photos);
  window.deTarget->SetText(photos);
  window.show();
  window.grab().save(out + "/main-window.png");

  bool done = false;
  desktop.OnBox = [&](const QString& text, const QString&, unsigned) {
    if (window.ProgressBar->Position() > 0 && !done) {
      window.grab().save(out + "/main-window-running.png");
      std::printf("question: %s\n", text.toLocal8Bit().constData());
      done = true;
    }
    return int(imbrix::IDNO);
  };
  const int beeps = desktop.Beeps;
  window.btStart->click();
  while (desktop.Beeps == beeps) QApplication::processEvents(QEventLoop::AllEvents, 10);

  about.show();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&about, &activate);
  QImage both = window.grab().toImage();
  QPainter painter(&both);
  painter.drawPixmap((both.width() - about.width()) / 2, 30, about.grab());
  painter.end();
  both.save(out + "/about-over-main.png");
  QFile::remove(out + "/screenshot.ini");
  return 0;
}
