#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/RunHost.h"
#include "engine/batch/Batch.h"
#include "platform/Thread.h"

namespace imbrix {

// The window's worker of one batch: runs the batch over Files with one job, on its own thread,
// and turns the batch's events into what the window shows: three progress values per file with
// the file name and the size text, the problem boxes, the replace question, the cursor, and
// Processing cleared when Stop or Cancel ended the run. Decoding, scaling and encoding run here;
// only the questions and the boxes wait for the UI thread.
class TProcessThread : public TThread, private BatchEvents {
 public:
  // Stores the arguments only; the thread starts with Start. No list of files: no run.
  TProcessThread(const FileNameList* Files, std::string SourceDir, std::string TargetDir,
                 bool AutoReplace, std::int32_t Quality, const SizingSettings& Sizing,
                 RunHost& OwnerWindow, MemoryBudget& Memory);
  // A run with the Options dialog's choices too. Without a list of files (run.Files null) the
  // batch scans the source as its options say at the start of the run.
  TProcessThread(BatchSettings run, RunHost& OwnerWindow, MemoryBudget& Memory);
  ~TProcessThread() override;

  // From the UI thread while the worker runs: the files sized after this follow it.
  void SetCanEnlarge(bool canEnlarge) { batch_.SetCanEnlarge(canEnlarge); }
  // Once the window has shown the run's end, which has ended (Batch::Settle).
  void Settle() { batch_.Settle(); }

 protected:
  void Execute() override;

 private:
  void ShowProgress();
  // BatchEvents, on this thread
  void RunStarted(const FileNameList& files) override;
  void FileStarted(std::size_t index) override;
  void FileSized(std::size_t index, const FileSizes& sizes) override;
  void Problem(std::size_t index, const FileProblem& problem) override;
  ReplaceChoice AskReplace(std::size_t index, const std::string& targetPath) override;
  void FileFinished(std::size_t index, const FileResult& result) override;
  void RunFinished(const BatchSummary& summary) override;

  const FileNameList* Files;
  const bool scansItself_;  // no list given: the batch makes one
  const bool oneJob_;       // else the bar shows the files done, whichever they are
  RunHost& OwnerWindow;
  Batch batch_;
  RunTally tally_;
  std::size_t done_ = 0;
  std::string CurrentFile;
  std::string SizesText;
  int Percent = 0;
};

}  // namespace imbrix
