/*
 * Runs one batch on a worker thread and relays the batch's events to the owning window. Either
 * constructor builds the Batch with this object as its event sink, and Execute runs it. Each event
 * method updates CurrentFile, SizesText and Percent, then posts a copy of them to the UI thread.
 * The window's constructor fixes one job and a replace policy, while the settings constructor may
 * leave the file list to the batch's own scan. A RunRefused thrown by the batch is reported as a
 * problem under the run journal's name.
 */
#include "app/ProcessThread.h"

#include <cmath>

namespace imbrix {
namespace {

// The run of the window's own controls. A target is replaced without asking only when autoReplace
// is set, and one job keeps the progress in file order.
BatchSettings WindowRun(const FileNameList* files, std::string sourceDir, std::string targetDir,
                        bool autoReplace, std::int32_t quality, const SizingSettings& sizing) {
  BatchSettings run;
  run.SourceDir = std::move(sourceDir);
  run.TargetDir = std::move(targetDir);
  run.Files = files;
  run.Sizing = sizing;
  run.Quality = quality;
  run.Replace = autoReplace ? ReplacePolicy::Always : ReplacePolicy::Ask;
  run.Jobs = 1;
  return run;
}

}  // namespace

TProcessThread::TProcessThread(const FileNameList* Files, std::string SourceDir,
                               std::string TargetDir, bool AutoReplace, std::int32_t Quality,
                               const SizingSettings& Sizing, RunHost& OwnerWindow,
                               MemoryBudget& Memory)
    : TThread(OwnerWindow),
      Files(Files),
      scansItself_(false),
      oneJob_(true),
      OwnerWindow(OwnerWindow),
      batch_(WindowRun(Files, std::move(SourceDir), std::move(TargetDir), AutoReplace, Quality,
                       Sizing),
             *this, Memory, OwnerWindow.StopRequested()) {}

// Files may be null here. In that case scansItself_ lets Execute run, and RunStarted supplies the
// list later.
TProcessThread::TProcessThread(BatchSettings run, RunHost& OwnerWindow, MemoryBudget& Memory)
    : TThread(OwnerWindow),
      Files(run.Files),
      scansItself_(run.Files == nullptr),
      oneJob_(run.Jobs <= 1),
      OwnerWindow(OwnerWindow),
      batch_(std::move(run), *this, Memory, OwnerWindow.StopRequested()) {}

// Blocks until Execute has returned, so the batch and the references it holds outlive the thread's
// work.
TProcessThread::~TProcessThread() {
  WaitFor();
}

void TProcessThread::Execute() {
  if (Files == nullptr && !scansItself_) return;  // the window has not scanned a folder yet
  try {
    batch_.Run();
  } catch (const RunRefused& refusal) {
    // Nothing was written: the window says why, as for a file it could not process.
    OwnerWindow.Report({FileProblemKind::CannotProcess, RunJournal::kFileName,
                        std::string(RunJournal::kFileName), refusal.what()});
  }
}

// The progress reaches the window in order without holding up the worker.
void TProcessThread::ShowProgress() {
  // The three values are captured by copy, so later events that change the members cannot change
  // what this post shows.
  OwnerWindow.PostToUiThread([&window = OwnerWindow, file = CurrentFile, sizes = SizesText,
                              percent = Percent] { window.ShowProgress(file, sizes, percent); });
}

// Files must point at the batch's list before any percent is computed, above all when the batch
// made that list itself.
void TProcessThread::RunStarted(const FileNameList& files) {
  Files = &files;
  CurrentFile.clear();
  SizesText.clear();
  Percent = 0;
  ShowProgress();
  OwnerWindow.SetCursor(Cursor::crAppStart);
}

void TProcessThread::FileStarted(std::size_t index) {
  CurrentFile = (*Files)[index];
  // With one job, file 3 of 8 starting shows 3*100/8 = 37 by integer division. With several jobs
  // the bar keeps the value FileFinished set.
  if (oneJob_) Percent = static_cast<int>(index * 100 / Files->size());
  ShowProgress();
}

void TProcessThread::FileSized(std::size_t index, const FileSizes& sizes) {
  SizesText = imbrix::SizesText(sizes);
  // Adds a fifth of a file once it is sized: index 3 of 8 gives nearbyint(3.2*100/8) = 40.
  if (oneJob_) Percent = static_cast<int>(std::nearbyint((index + 0.2L) * 100 / Files->size()));
  ShowProgress();
}

void TProcessThread::Problem(std::size_t, const FileProblem& problem) {
  OwnerWindow.Report(problem);
}

ReplaceChoice TProcessThread::AskReplace(std::size_t, const std::string& targetPath) {
  return OwnerWindow.AskReplace(targetPath);
}

void TProcessThread::FileFinished(std::size_t index, const FileResult& result) {
  Tally(tally_, result);
  // Counted before the outcome test, so files that failed still raise later percentages when
  // several jobs run.
  ++done_;
  // A file that could not be opened, loaded or created publishes nothing more; one that an
  // earlier run in the same folder finished counts as done.
  if (result.Outcome != FileOutcome::Written && result.Outcome != FileOutcome::Declined &&
      result.Outcome != FileOutcome::AlreadyDone && result.Outcome != FileOutcome::UpToDate)
    return;
  // With one job, index 3 of 8 finished gives 50. With several, done_ of 5 out of 8 gives 62,
  // whichever files those were.
  Percent = static_cast<int>((oneJob_ ? index + 1 : done_) * 100 / Files->size());
  ShowProgress();
}

void TProcessThread::RunFinished(const BatchSummary& summary) {
  if (summary.Stopped || summary.Cancelled) OwnerWindow.ClearProcessing();
  OwnerWindow.SetCursor(Cursor::crDefault);
  tally_.OtherFormats = summary.OtherFormats;
  tally_.NotPictures = summary.NotPictures;
  // Stop and Cancel are reported to the window as the same stopped state.
  tally_.Stopped = summary.Stopped || summary.Cancelled;
  OwnerWindow.RunSummarized(tally_);
}

}  // namespace imbrix
