/*
 * Shows a size estimate worked out on a background thread. ShowFirst and Follow store their input
 * and restart a 400 ms single-shot timer, so a burst of changes leads to a single Start after the
 * last one. Start raises stop_ and joins any earlier worker, then launches a thread with copies of
 * the settings, the photo list and the first name. The thread builds the text with Text and queues
 * it back to the label, unless stop_ was raised in the meantime. The destructor joins the worker
 * the same way.
 */
#include "app/EstimateLabel.h"

#include <QFile>
#include <QMetaObject>
#include <algorithm>

#include "engine/batch/ByteSize.h"

namespace imbrix {

EstimateLabel::EstimateLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);  // file names may look like markup
  setWordWrap(true);
  wait_.setSingleShot(true);
  wait_.setInterval(400);
  QObject::connect(&wait_, &QTimer::timeout, this, [this] { Start(); });
  setText(" ");
  setToolTip(
      "Made in memory from the settings as they are now: the first photo as the run would "
      "make it, and the run's bytes from 16 photos spread over it (within 6 % at every "
      "preset). Nothing is written.");
}

EstimateLabel::~EstimateLabel() {
  Finish();
}

void EstimateLabel::SetPhotos(std::optional<FileNameList> photos) {
  // The timer is not restarted here, so the new list takes effect at the next Start.
  photos_ = std::move(photos);
}

void EstimateLabel::ShowFirst(std::string name) {
  first_ = std::move(name);
  wait_.start();
}

void EstimateLabel::Follow(const BatchSettings& settings) {
  settings_ = settings;
  // Files is cleared, so the stored copy points at no list of the caller's; the worker gets its
  // files from photos_ or FilesOfRun.
  settings_.Files = nullptr;
  wait_.start();
}

void EstimateLabel::Finish() {
  // stop_ is also passed to EstimateRun and Text so that they can give up early. It is reset after
  // the join, so the next worker starts unstopped.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
}

void EstimateLabel::Start() {
  Finish();  // the one at work is for settings that are gone
  setText("Estimating...");
  // Members are captured by value because the window thread may change them while the worker runs.
  worker_ = std::thread([this, settings = settings_, photos = photos_, first = first_] {
    RunEstimate estimate;
    QString text;
    try {
      // The estimate may use half of the machine's memory budget.
      MemoryBudget memory(MachineMemoryBudget() / 2);
      std::vector<FolderNote> notes;
      FileNameList files = photos ? *photos : FilesOfRun(settings, notes);
      // The photo asked for first, where the run has it: the estimate makes its result.
      if (const auto at = std::find(files.begin(), files.end(), first); at != files.end())
        std::rotate(files.begin(), at, at + 1);
      estimate = EstimateRun(settings, files, memory, stop_);
      text = Text(estimate, stop_);
    } catch (const std::exception& failure) {
      // A failure is shown as the label's text and no result is posted from EstimateRun.
      text = QString("No estimate: ") + QString::fromStdString(failure.what());
    }
    if (stop_) return;  // another is on its way, or the dialog is closing
    // Widgets may only be changed on their own thread, so setText is queued to the label's thread
    // with the text captured by value.
    QMetaObject::invokeMethod(
        this, [this, text] { setText(text); }, Qt::QueuedConnection);
  });
}

QString EstimateLabel::Text(const RunEstimate& estimate, bool stopped) {
  // A stopped estimate gives an empty text.
  if (stopped) return {};
  if (estimate.Made == 0) return "The run would write nothing.";
  QString text;
  // The first line appears only when the estimate found a first photo, and it ends with a newline
  // before the run's line.
  if (const auto& first = estimate.First) {
    const FileSizes& s = first->Sizes;
    text = QString("%1: %2 x %3, %4  ->  %5 x %6, %7\n")
               .arg(QFile::decodeName(QByteArray::fromStdString(first->Name)))
               .arg(s.SourceWidth)
               .arg(s.SourceHeight)
               .arg(QString::fromStdString(ShortByteSize(first->BytesIn)))
               .arg(s.TargetWidth)
               .arg(s.TargetHeight)
               .arg(QString::fromStdString(ShortByteSize(first->BytesOut)));
  }
  text += QString("The run: about %1 for %2 %3 (now %4), an estimate from %5 made in memory.")
              .arg(QString::fromStdString(ShortByteSize(estimate.BytesOut)))
              .arg(estimate.Photos)
              .arg(estimate.Photos == 1 ? "photo" : "photos")
              .arg(QString::fromStdString(ShortByteSize(estimate.BytesIn)))
              .arg(estimate.Made);
  return text;
}

}  // namespace imbrix
