#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "cli/CommandLine.h"
#include "cli/RunReport.h"
#include "engine/batch/Batch.h"
#include "engine/batch/Estimate.h"

namespace imbrix {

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
  // The progress line (ProgressText).
  virtual void Progress(const std::string& line) = 0;
};

// imbrix-batch's words for a batch's events: a line for every problem, every file skipped or
// written from damaged data, every file of a dry run, and the progress line.
class BatchLines : public BatchEvents {
 public:
  BatchLines(const CommandLine& line, BatchConsole& console, RunReport* report = nullptr)
      : line_(line), console_(console), report_(report) {}

  void FoundEarlierRun(RunJournal::Earlier what) override;
  void FolderNoted(const FolderNote& note) override;
  void RunStarted(const FileNameList& files) override;
  void FileStarted(std::size_t) override {}
  void FileSized(std::size_t index, const FileSizes& sizes) override;
  void Problem(std::size_t index, const FileProblem& problem) override;
  ReplaceChoice AskReplace(std::size_t index, const std::string& targetPath) override;
  void FileFinished(std::size_t index, const FileResult& result) override;
  void RunFinished(const BatchSummary&) override {}

 private:
  void ShowProgress(const std::string& file, const std::string& sizes);

  const CommandLine& line_;
  BatchConsole& console_;
  RunReport* report_;
  const FileNameList* files_ = nullptr;
  std::chrono::steady_clock::time_point start_;
  std::size_t finished_ = 0;
  std::set<std::string> unasked_;  // targets kept for want of a terminal
};

// The batch a command line asks for, told on console and recorded in report where there is
// one; stop ends it after the files in hand.
// told(summary) comes last, while an in-place run's journal is still there: what is printed
// and recorded of the end.
BatchSummary RunCommandLine(const CommandLine& line, BatchConsole& console,
                            const std::atomic<bool>& stop, RunReport* report = nullptr,
                            const std::function<void(BatchSummary&)>& told = {});

// "  12/340  3.1/s  1:45 left  2024/a.jpg  4000 x 3000  ->  1155 x 866": files finished of all,
// photos per second and the time left once a file has finished, then the file in hand.
std::string ProgressText(std::size_t done, std::size_t total, double seconds,
                         const std::string& file, const std::string& sizes);

// "written 7, skipped as not JPEG 1, declined 0, failed 1, 0.3 s"
// The estimate's line: "estimate: about 12.3 MB for 240 results ...".
std::string EstimateLine(const RunEstimate& estimate);

std::string SummaryLine(const BatchSummary& summary, FormatSet formats = kJpegOnly);

// 130 when stopped by a signal, 4 when a file failed for a reason that may pass (a full disk,
// no memory, a target folder that went away), 1 when a file failed otherwise, the run was
// cancelled or found no files, 3 when all else went well but lines were lost (a closed pipe, a
// full disk).
int ExitStatus(const BatchSummary& summary, bool stopRequested, bool outputLost = false);

}  // namespace imbrix
