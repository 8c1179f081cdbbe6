// How quickly the main window answers while its batch decodes a large photo: a timer asks the
// window's thread for a repaint every 10 ms and notes how late each tick is served.
// Usage: imbrix-window-bench SOURCE_FOLDER TARGET_FOLDER
// Prints: ticks N  median-ms M  p99-ms P  max-ms X  run-s S
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/Main.h"
#include "widgets/Desktop.h"

namespace {

// Stands in for the desktop so the run never stops at a dialog: every message box is printed to
// stderr and answered with 1 at once, and beeps and cursor changes do nothing.
class QuietDesktop : public imbrix::Desktop {
 public:
  int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override {
    std::fprintf(stderr, "box: %s\n", text.toLocal8Bit().constData());
    return 1;
  }
  void Beep() override {}
  void SetAppCursor(imbrix::Cursor) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: imbrix-window-bench SOURCE_FOLDER TARGET_FOLDER\n");
    return 2;
  }
  QApplication application(argc, argv);
  // The settings file goes into the target folder, which is created first so the fopen can
  // succeed; it names both folders, replaces existing targets and sets quality 90, and it is
  // removed after the run.
  const std::filesystem::path ini = std::filesystem::path(argv[2]) / "bench.ini";
  std::filesystem::create_directories(argv[2]);
  {
    std::FILE* file = std::fopen(ini.c_str(), "w");
    std::fprintf(file,
                 "[DIRECTORIES]\r\nSource=%s\r\nTarget=%s\r\n[PROCESS]\r\nAutoreplace=1\r\n"
                 "Quality=90\r\n",
                 argv[1], argv[2]);
    std::fclose(file);
  }
  QuietDesktop desktop;
  imbrix::TfrmMain window(ini.string(), desktop);
  window.show();

  std::vector<double> lateness;
  QElapsedTimer clock;
  qint64 due = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  // Each tick is measured against the time it was due, 10 ms after the previous tick was served,
  // with early ticks counted as 0. For example, a tick served at 23 ms when due at 10 ms is 13 ms
  // late, and the next is due at 33 ms.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    lateness.push_back(static_cast<double>(std::max<qint64>(0, now - due)) / 1e6);
    due = now + 10'000'000;
    window.repaint();
  });
  QTimer watch;
  // Checks every millisecond and leaves the event loop once the window's run has ended.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!window.RunInProgress()) application.quit();
  });
  // Runs only once the event loop is going, so the clock, the first due time and the batch all
  // start together.
  QTimer::singleShot(0, [&] {
    clock.start();
    due = 10'000'000;
    ticker.start(10);
    watch.start(1);
    window.btStart->click();
  });
  application.exec();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::sort(lateness.begin(), lateness.end());
  // The value at a share of the sorted list, with the index clamped to the last entry. For
  // example, 200 ticks at 0.99 gives index 198; an empty list gives 0.
  const auto at = [&](double share) {
    return lateness.empty() ? 0.0
                            : lateness[std::min(lateness.size() - 1,
                                                static_cast<std::size_t>(share * lateness.size()))];
  };
  std::printf("ticks %zu  median-ms %.1f  p99-ms %.1f  max-ms %.1f  run-s %.2f\n", lateness.size(),
              at(0.5), at(0.99), lateness.empty() ? 0.0 : lateness.back(), seconds);
  std::filesystem::remove(ini);
  return 0;
}
