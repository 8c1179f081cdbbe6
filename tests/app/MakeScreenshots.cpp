// Renders the main window idle in each sizing mode, during a run, at the replace question, with
// the run's summary, with the About box and the Options dialog, into PNG files, on the offscreen
// platform.
// Usage: make-screenshots OUTPUT_FOLDER PHOTO_FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <cstdio>

#include "app/Main.h"
#include "app/OptionsDialog.h"
#include "platform/MessageBox.h"
#include "tests/support/RecordingDesktop.h"
#include "tests/support/System.h"

namespace {

// The window with a box drawn over it, centred, in a plain frame with its caption, as a window
// manager would show it (the offscreen platform draws no frames).
QImage Over(QWidget& window, QWidget& box) {
  constexpr int kTitle = 18;
  QImage both = window.grab().toImage();
  QPainter painter(&both);
  const QRect frame((both.width() - box.width()) / 2 - 1,
                    (both.height() - box.height() - kTitle) / 2 - 1, box.width() + 2,
                    box.height() + kTitle + 2);
  painter.fillRect(frame, QColor(80, 80, 80));
  painter.fillRect(frame.adjusted(1, 1, -1, -1 - box.height()), QColor(200, 200, 200));
  painter.setFont(window.font());
  painter.drawText(frame.adjusted(6, 1, -1, -1 - box.height()), Qt::AlignVCenter,
                   box.windowTitle());
  painter.drawPixmap(frame.left() + 1, frame.top() + 1 + kTitle, box.grab());
  return both;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  imbrix::test::ChooseTestDisplay();
  QApplication app(argc, argv);
  const QString out = argv[1];
  const QString photos = argv[2];
  imbrix::test::RecordingDesktop desktop;
  imbrix::TfrmMain window(QString(out + "/screenshot.ini").toStdString(), desktop);
  imbrix::TfrmAboutBox about(&window);
  window.deSource->SetText(photos);
  window.deTarget->SetText(photos);
  window.show();
  const std::pair<imbrix::RadioButton*, const char*> modes[] = {
      {window.rbPercent, "percent"},
      {window.rbSize, "size"},
      {window.rbMaximum, "maximum"},
      {window.rbResolution, "resolution"}};
  for (const auto& [button, mode] : modes) {
    button->click();
    window.grab().save(out + "/main-window-" + mode + ".png");
  }
  window.grab().save(out + "/main-window.png");

  bool done = false;
  desktop.OnBox = [&](const QString& text, const QString& caption, unsigned flags) {
    if (window.ProgressBar->Position() > 0 && !done) {
      window.grab().save(out + "/main-window-running.png");
      const auto box = imbrix::MakeMessageBox(&window, text, caption, flags);
      box->adjustSize();
      Over(window, *box).save(out + "/replace-question.png");
      std::printf("question: %s\n", text.toLocal8Bit().constData());
      done = true;
    }
    return int(imbrix::IDNO);
  };
  const int beeps = desktop.Beeps;
  window.btStart->click();
  while (desktop.Beeps == beeps) QApplication::processEvents(QEventLoop::AllEvents, 10);
  if (window.SummaryBox() != nullptr) {
    window.SummaryBox()->adjustSize();
    Over(window, *window.SummaryBox()).save(out + "/run-summary.png");
    window.SummaryBox()->close();
  }

  about.show();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&about, &activate);
  QImage both = window.grab().toImage();
  QPainter painter(&both);
  painter.drawPixmap((both.width() - about.width()) / 2, 30, about.grab());
  painter.end();
  both.save(out + "/about-over-main.png");
  about.close();

  imbrix::BatchSettings choices;
  choices.Quality = 90;
  choices.SourceDir = photos.toStdString();
  choices.TargetDir = (out + "/results").toStdString();
  imbrix::OptionsDialog options(choices, {}, &window);
  options.lstPresets->setCurrentRow(0);
  options.btApplyPreset->click();
  options.ShowEstimate(std::nullopt);  // the photos of the folder, what the preset makes of them
  options.show();
  options.adjustSize();
  for (QElapsedTimer timer; !options.lbEstimate->text().contains("The run:");) {
    if (!timer.isValid()) timer.start();
    if (timer.elapsed() > 60000) break;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  options.adjustSize();
  QApplication::processEvents();
  options.grab().save(out + "/options-dialog.png");
  QFile::remove(out + "/screenshot.ini");
  return 0;
}
