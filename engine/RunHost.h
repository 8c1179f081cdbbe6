#pragma once

#include <string>

#include "engine/FileHost.h"
#include "engine/SizeRule.h"
#include "platform/Cursor.h"
#include "platform/Thread.h"

namespace imbrix {

// What the batch worker needs of the window that owns it. The main window's run control
// implements it; tests implement it with a recorder. Calls come from the worker thread unless
// said otherwise.
class RunHost : public UiDispatcher {
 public:
  virtual bool ReadStopRequested() const = 0;
  virtual void ClearProcessing() = 0;
  // The sizing settings for the next file: fixed for the run but for "Can enlarge".
  virtual SizingSettings Sizing() const = 0;
  // On the UI thread: copies the progress into the window.
  virtual void ShowProgress(const std::string& file, const std::string& sizes, int percent) = 0;
  // Both wait until the user has seen the problem or answered.
  virtual void Report(const FileProblem& problem) = 0;
  virtual ReplaceAnswer AskReplace(const std::string& targetPath) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
};

}  // namespace imbrix
