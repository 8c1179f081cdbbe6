#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/ProcessThread.h"
#include "app/RunHost.h"
#include "engine/batch/FolderScan.h"
#include "engine/batch/MemoryBudget.h"
#include "settings/RunOptions.h"
#include "settings/Settings.h"

namespace imbrix {

// Idle: no run. Running: the worker goes on. Stopping: the user confirmed Stop; the worker ends
// before its next file. Finishing: the worker ended the run itself (Stop seen, or Cancel at a
// replace question) and its termination handler is still due.
enum class RunState { Idle, Running, Stopping, Finishing };

// What the run control needs of its window. Every call comes on the UI thread.
class RunView {
 public:
  virtual ~RunView() = default;
  virtual void ShowProgress(const std::string& file, const std::string& sizes, int percent) = 0;
  virtual void ShowProblem(const FileProblem& problem) = 0;
  virtual ReplaceChoice AskReplace(const std::string& targetPath) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // What the run did; before RunFinished.
  virtual void RunSummarized(const RunTally& /*tally*/) {}
  // The worker's termination handler: the run is over and the state is Idle again.
  virtual void RunFinished() = 0;
};

// The run of a batch worker for a window: owns the worker of the latest run, the stop request,
// the memory budget and the hand-over of the worker's events to the UI thread.
class RunControl : public QObject, public RunHost {
 public:
  explicit RunControl(RunView& view) : view_(view) {}
  ~RunControl() override { Shutdown(); }

  // For a window that goes away: a worker still running (a session that ends can take the
  // window down) is stopped at its next file, its questions are cancelled, and it is served
  // until its termination handler has run; then it is released.
  void Shutdown();

  // Releases the previous worker, then creates, configures and starts one for a run of these
  // settings over files, with the options of options (its folders, sizing and quality aside).
  // Where the options take other files than the window's list, the batch scans the source.
  void Start(const FileNameList* files, const Settings& settings,
             const BatchSettings& options = {});
  // Running -> Stopping. False when the run no longer processes (it ended meanwhile).
  bool RequestStop();
  // "Can enlarge" may change during a run; each file reads it once.
  void SetCanEnlarge(bool canEnlarge);

  RunState State() const { return state_; }
  // Running or Stopping: the worker has not ended the run itself.
  bool Processing() const;
  // Until the termination handler of the latest worker has run.
  bool InProgress() const { return state_ != RunState::Idle; }
  TProcessThread* Worker() const { return worker_.get(); }

  // RunHost, for the worker
  void RunOnUiThread(const std::function<void()>& step) override;
  void PostToUiThread(std::function<void()> step) override;
  const std::atomic<bool>& StopRequested() const override { return stopRequested_; }
  void ClearProcessing() override;
  void ShowProgress(const std::string& file, const std::string& sizes, int percent) override;
  void Report(const FileProblem& problem) override;
  ReplaceChoice AskReplace(const std::string& targetPath) override;
  void SetCursor(Cursor cursor) override;
  void RunSummarized(const RunTally& tally) override;

 private:
  void Finished();

  RunView& view_;
  std::unique_ptr<TProcessThread> worker_;
  std::atomic<RunState> state_{RunState::Idle};
  std::atomic<bool> stopRequested_{false};
  MemoryBudget memory_{MachineMemoryBudget()};
  std::atomic<bool> closing_{false};
  const FileNameList noFiles_;
};

}  // namespace imbrix
