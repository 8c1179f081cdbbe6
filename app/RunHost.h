#pragma once

#include <atomic>
#include <string>

#include "app/RunSummary.h"
#include "engine/batch/FileHost.h"
#include "platform/Cursor.h"
#include "platform/Thread.h"

namespace imbrix {

// What the window's batch worker needs of the window that owns it. The main window's run
// control implements it; tests implement it with a recorder. Calls come from the worker thread
// unless said otherwise.
class RunHost : public UiDispatcher {
 public:
  // The window's stop request, looked at before every file.
  virtual const std::atomic<bool>& StopRequested() const = 0;
  virtual void ClearProcessing() = 0;
  // On the UI thread: copies the progress into the window.
  virtual void ShowProgress(const std::string& file, const std::string& sizes, int percent) = 0;
  // Both wait until the user has seen the problem or answered.
  virtual void Report(const FileProblem& problem) = 0;
  virtual ReplaceChoice AskReplace(const std::string& targetPath) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  // At the end of the run, before the termination handler: what it did.
  virtual void RunSummarized(const RunTally& /*tally*/) {}
};

}  // namespace imbrix
