#pragma once

#include <atomic>
#include <string>

#include "cli/BatchOptions.h"
#include "engine/FileHost.h"

namespace imbrix {

// The answers at the replace question on a terminal: for this file, or for every file still to
// come.
enum class ReplaceChoice { Yes, No, Cancel, YesToAll, NoToAll };

// Where a batch talks to its user.
class BatchConsole {
 public:
  virtual ~BatchConsole() = default;
  // A message for one file or the run, in the folder's order.
  virtual void Message(const std::string& line) = 0;
  // Whether a person can answer the replace question.
  virtual bool Interactive() = 0;
  // "Target file <path> exists." Replace it?
  virtual ReplaceChoice AskReplace(const std::string& targetPath) = 0;
  // The progress line: file name, size text and percentage of the run.
  virtual void Progress(const std::string& file, const std::string& sizes, int percent) = 0;
};

struct BatchSummary {
  int Written = 0;
  int NotJpeg = 0;
  int Declined = 0;
  int Failed = 0;
  int Damaged = 0;         // written from data that was damaged or ended early
  bool NoFiles = false;    // the source folder holds no JPEG names
  bool Cancelled = false;  // at a replace question
  bool Stopped = false;    // by the stop flag (Ctrl-C)
  double Seconds = 0;
  std::string Line() const;
  int ExitStatus() const;
};

// Runs a batch with the worker's per-file steps on Jobs threads. Results do not depend on the
// number of jobs; messages come in the folder's order. Setting stop ends the run after the
// files in hand. A replace question pauses the other jobs between their steps while it waits.
BatchSummary RunBatch(const BatchOptions& options, BatchConsole& console,
                      const std::atomic<bool>& stop);

// Dry run: each file's sizes and whether its target exists; writes nothing.
BatchSummary DryRun(const BatchOptions& options, BatchConsole& console);

}  // namespace imbrix
