#pragma once

#include <string>

#include "engine/SizeRule.h"
#include "platform/Cursor.h"
#include "platform/Thread.h"

namespace imbrix {

// What the batch worker needs of the window that owns it. The main window implements it; tests
// implement it with a recorder. Calls come from the worker thread unless said otherwise.
class RunHost : public UiDispatcher {
 public:
  virtual bool ReadStopRequested() const = 0;
  virtual void ClearProcessing() = 0;
  // The sizing settings for the next file: fixed for the run but for "Can enlarge".
  virtual SizingSettings Sizing() const = 0;
  // On the UI thread: copies the progress into the window.
  virtual void ShowProgress(const std::string& file, const std::string& sizes, int percent) = 0;
  // A modal box owned by the window; returns the button pressed once the user has answered.
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
};

}  // namespace imbrix
