/*
 * Runs one batch worker thread for a window and hands its events to the UI thread. An atomic state
 * moves Idle → Running in Start, Running → Stopping in RequestStop, → Finishing in
 * ClearProcessing, and back to Idle in Finished, the worker's termination handler. The worker
 * calls back through the RunHost methods: Report and AskReplace wait for the UI, while
 * RunSummarized and SetCursor are queued without waiting.
 */
#include "app/RunControl.h"

#include <QCoreApplication>
#include <QThread>

#include "engine/batch/OptionRows.h"

namespace imbrix {

void RunControl::Shutdown() {
  if (worker_ && !worker_->Finished()) {
    closing_ = true;
    RequestStop();
    while (!worker_->Finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  worker_.reset();
}

void RunControl::Start(const FileNameList* files, const Settings& settings,
                       const BatchSettings& options) {
  state_ = RunState::Running;
  stopRequested_ = false;
  worker_.reset();  // the previous worker; its thread has ended or is about to
  if (HasRunOptions(options)) {
    BatchSettings run = options;
    ApplySettings(settings, run);
    const bool ownScan = ChoosesOwnPhotos(run);
    // noFiles_ is a member, so the address handed to the run stays valid for as long as this
    // control lives.
    run.Files = ownScan ? nullptr : files;
    if (files == nullptr && !ownScan) run.Files = &noFiles_;  // not scanned yet: nothing to do
    worker_ = std::make_unique<TProcessThread>(std::move(run), *this, memory_);
  } else {
    worker_ = std::make_unique<TProcessThread>(files, settings.SourceDir, settings.TargetDir,
                                               settings.AutoReplace, settings.Quality,
                                               settings.Sizing, *this, memory_);
  }
  worker_->SetIdlePriority();
  // Both are set before Start, while the thread does not run yet.
  worker_->SetOnTerminate([this] { Finished(); });
  worker_->Start();
}

bool RunControl::RequestStop() {
  RunState running = RunState::Running;
  // Only Running becomes Stopping; after ClearProcessing (Finishing) or Finished (Idle), this
  // returns false and leaves the state as it is.
  if (!state_.compare_exchange_strong(running, RunState::Stopping)) return false;
  stopRequested_ = true;
  return true;
}

void RunControl::SetCanEnlarge(bool canEnlarge) {
  if (worker_) worker_->SetCanEnlarge(canEnlarge);
}

bool RunControl::Processing() const {
  // Reads the atomic once, so both comparisons see the same value.
  const RunState state = state_;
  return state == RunState::Running || state == RunState::Stopping;
}

void RunControl::ClearProcessing() {
  state_ = RunState::Finishing;
}

void RunControl::Finished() {
  // Idle is set before RunFinished, so the view already sees InProgress() as false.
  state_ = RunState::Idle;
  view_.RunFinished();
  if (worker_) worker_->Settle();  // the end is shown: an in-place run's journal may go
}

void RunControl::RunOnUiThread(const std::function<void()>& step) {
  // A blocking queued call made from the UI thread itself would wait on its own event loop
  // forever, so the step runs directly there.
  if (QThread::currentThread() == thread())
    step();
  else
    QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
}

void RunControl::PostToUiThread(std::function<void()> step) {
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void RunControl::ShowProgress(const std::string& file, const std::string& sizes, int percent) {
  view_.ShowProgress(file, sizes, percent);
}

void RunControl::Report(const FileProblem& problem) {
  if (closing_) return;  // nobody is left to read it
  // Capturing by reference is sound because RunOnUiThread returns only after the step has run.
  RunOnUiThread([&] { view_.ShowProblem(problem); });
}

ReplaceChoice RunControl::AskReplace(const std::string& targetPath) {
  if (closing_) return ReplaceChoice::Cancel;
  ReplaceChoice answer = ReplaceChoice::Cancel;
  RunOnUiThread([&] { answer = view_.AskReplace(targetPath); });
  return answer;
}

void RunControl::RunSummarized(const RunTally& tally) {
  // The post does not wait, so the tally is copied into the step.
  PostToUiThread([this, tally] { view_.RunSummarized(tally); });
}

void RunControl::SetCursor(Cursor cursor) {
  QMetaObject::invokeMethod(
      this, [this, cursor] { view_.SetCursor(cursor); }, Qt::QueuedConnection);
}

}  // namespace imbrix
