#pragma once

#include <functional>
#include <string>

#include "engine/SizeRule.h"

namespace imbrix {

// What went wrong with one file. The front ends choose the words.
enum class FileProblemKind {
  CannotOpen,     // the source could not be opened
  CannotCreate,   // the target could not be created or put in place
  CannotProcess,  // decoding, a size or memory limit, encoding or writing failed
};

struct FileProblem {
  FileProblemKind Kind = FileProblemKind::CannotProcess;
  std::string Name;        // the file's bare name
  std::string TargetPath;  // where the result goes
  std::string Reason;      // the system's or the codec's explanation; may be empty
};

enum class ReplaceAnswer { Yes, No, Cancel };

// What one file of a batch needs of its surroundings: the thread for the codec steps, the
// sizing settings, the user (problems and the replace question) and the progress display.
class FileHost {
 public:
  virtual ~FileHost() = default;
  // Runs a step where codec work belongs (the UI thread in the window) and waits for it.
  virtual void RunStep(const std::function<void()>& step) = 0;
  virtual SizingSettings Sizing() = 0;
  // The file is loaded and sized: its size text and percentage.
  virtual void Sized(const std::string& sizes, int percent) = 0;
  // The file is written or declined.
  virtual void Done(int percent) = 0;
  // Told once the file's objects are released; the run goes on with the next file.
  virtual void Report(const FileProblem& problem) = 0;
  // The target exists and is not replaced automatically.
  virtual ReplaceAnswer AskReplace(const std::string& targetPath) = 0;
  // Asked before a target is written: a run of several jobs that one of them cancelled writes
  // nothing more.
  virtual bool RunCancelled() { return false; }
};

}  // namespace imbrix
