#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/batch/BatchSettings.h"
#include "engine/batch/FolderScan.h"
#include "engine/batch/MemoryBudget.h"
#include "engine/batch/NamePattern.h"
#include "engine/batch/ProcessFile.h"
#include "engine/batch/RunJournal.h"
#include "engine/batch/SizeRule.h"
#include "platform/Failure.h"
#include "platform/FolderLock.h"

namespace imbrix {

struct BatchSummary {
  int Written = 0;
  int Planned = 0;       // in a dry run
  int NotPictures = 0;   // no picture of a format Imbrix reads, or one it cannot read
  int OtherFormats = 0;  // pictures of formats the run does not take, by name or content
  int Declined = 0;
  int Failed = 0;
  int FailedMayPass = 0;   // of those, failed for reasons that may pass (MayPass)
  int Damaged = 0;         // written from data that was damaged or ended early
  int AlreadyDone = 0;     // resized by an earlier run of the same settings that did not end
  int UpToDate = 0;        // UpdateOnly: the target was as new as its source
  int UnreadFolders = 0;   // folders of the source tree that could not be read
  int OverMaxBytes = 0;    // written, but over the size limit at the smallest they got
  int Copied = 0;          // written as their sources' own bytes
  bool NoFiles = false;    // the list was empty
  bool Cancelled = false;  // at a replace question
  bool Stopped = false;    // the stop request left files untouched
  double Seconds = 0;
};

// A run that cannot start safely (another run replaces the same folder's photos, or an
// in-place run cannot keep its journal); what() says why. Nothing was written.
class RunRefused : public Failure {
 public:
  using Failure::Failure;
};

// What a batch tells its front end. The calls never overlap: the batch makes them one at a
// time, from whichever thread runs the file. Problem and FileFinished come in the list's
// order (a file's after every earlier file's), the others as they happen; with one job that is
// the same order.
class BatchEvents {
 public:
  virtual ~BatchEvents() = default;
  virtual void RunStarted(const FileNameList& files) = 0;
  // A folder of the source tree that was not scanned; before RunStarted.
  virtual void FolderNoted(const FolderNote& /*note*/) {}
  // A run that replaces its own sources found the journal of an earlier one that did not end
  // (RunJournal): resumed, or set aside for other settings. Before RunStarted.
  virtual void FoundEarlierRun(RunJournal::Earlier /*what*/) {}
  virtual void FileStarted(std::size_t index) = 0;
  virtual void FileSized(std::size_t index, const FileSizes& sizes) = 0;
  // Once the file's objects are released; the run goes on.
  virtual void Problem(std::size_t index, const FileProblem& problem) = 0;
  // The target of file index exists and is not replaced automatically. Other files wait at
  // their next step until it is answered.
  virtual ReplaceChoice AskReplace(std::size_t index, const std::string& targetPath) = 0;
  // Once for each result of the file (FileResult::Result), in their order.
  virtual void FileFinished(std::size_t index, const FileResult& result) = 0;
  virtual void RunFinished(const BatchSummary& summary) = 0;
};

// The files a run without a list of its own takes, before its shard's share: the source's,
// as options ask. What could not be scanned is told in notes.
FileNameList FilesOfRun(const BatchSettings& settings, std::vector<FolderNote>& notes,
                        int* otherFormats = nullptr);

// Resizes every file of a run on Jobs threads (the calling one among them). The stop request
// is looked at before every file: the files in hand are finished, no later one is begun.
// Cancel at a question ends the run the same way, and nothing more is written. All files
// draw their memory from one budget.
class Batch {
 public:
  Batch(BatchSettings settings, BatchEvents& events, MemoryBudget& memory,
        const std::atomic<bool>& stop);
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { Settle(); }

  // Runs the batch once, from RunStarted to RunFinished.
  BatchSummary Run();
  // Ends an in-place run for good once its front end has told and recorded its end: the journal
  // of a run that finished every photo goes, and the folder's lock with it. Until then a run
  // killed is resumed, never started again over its own results. The batch's end does it too.
  void Settle() noexcept;
  // "Can enlarge" may change during a run, from any thread; each file reads it once.
  void SetCanEnlarge(bool canEnlarge) { canEnlarge_ = canEnlarge; }

 private:
  class FileInHand;
  struct Pending {
    std::vector<FileProblem> problems;
    std::vector<FileResult> results;  // one per result of the run, once the file is finished
  };
  // One result of every photo: the run's own (the first), then one for each --also.
  struct ResultPlan {
    ResultSettings Settings;
    std::optional<NamePattern> Names;
    bool Renames = false;  // no pattern, but results named by their format
    int TargetError = 0;   // why the target folder cannot be, as an errno
  };
  // Each file's {n}: its place in the list sorted by name, counted from 1 (places_).
  void RefuseTargetsHoldingOriginals() const;
  void NumberInOrder();
  // Who has a result path: a file of the run and which of its results.
  struct Holder {
    std::size_t File = 0;
    std::size_t Result = 0;
    bool operator==(const Holder&) const = default;
  };

  void Work();
  // What result of file index comes to without the file being read: failed for want of a
  // target folder, up to date, or done by an earlier run; none of these when it is to be made.
  std::optional<FileResult> SettledUnread(Holder result, const FileJob& job, FileHost& host,
                                          const std::string& folderProblem,
                                          bool folderMayPass) const;
  // Creates the folder a result goes into, below its target folder; why it cannot be, or
  // empty.
  std::string PrepareFolderOf(const std::string& targetDir, const FileJob& job);
  // Where a result goes under its name pattern, for a file sized so.
  std::string NamedTarget(Holder result, const PhotoFacts& photo) const;
  FileHost::Target TargetFor(Holder result, const std::string& path, const PhotoFacts& photo);
  // Where a result goes without a name pattern: its file's name, with the output format's
  // extension where the run takes or writes other formats (ResultFileName).
  std::string FormattedTarget(Holder result) const;
  // Whether the result at target is current for --update: as new as its source, and within
  // the size limit where there is one.
  bool Current(std::size_t result, const std::string& target, const std::string& source) const;
  // Whether another result of the run has path: this one is never up to date.
  bool ClaimedByAnother(Holder result, const std::string& path) const;
  // Takes path for a result; fails where an earlier one has it.
  void ClaimResult(Holder result, const std::string& path);
  bool Claim(std::size_t& index);
  void Finish(std::size_t index, std::vector<FileResult> results);
  void Deliver();
  void Count(const FileResult& result);
  ReplaceChoice AskReplace(std::size_t index, const std::string& targetPath);

  const BatchSettings settings_;
  std::vector<ResultPlan> results_;
  std::unique_ptr<FolderLock> lock_;       // a run whose target folder is its source folder
  std::unique_ptr<RunJournal> journal_;    // of that run
  bool journalDone_ = false;               // the run finished every photo: nothing to resume
  std::set<std::string> preparedFolders_;  // below the target folders; guarded by mutex_
  std::vector<std::size_t> places_;        // under a name pattern: each file's {n}
  // Under a name pattern or names by format: each result path of the run, and who has it.
  std::map<std::string, Holder> claimed_;  // guarded by mutex_
  // A result's path as its claim is kept: the folder's key and the name (guarded by mutex_).
  std::string ClaimKey(const std::string& path) const;
  mutable std::map<std::string, std::string> folderKeys_;  // guarded by mutex_
  BatchEvents& events_;
  MemoryBudget& memory_;
  const std::atomic<bool>& stop_;
  std::atomic<bool> canEnlarge_;
  FileNameList scanned_;
  const FileNameList* files_ = nullptr;

  mutable std::mutex mutex_;  // the claims, the results, the summary and every call of events_
  std::size_t next_ = 0;
  std::size_t delivered_ = 0;
  // The files started and not yet told, from the delivered_th on: a list of millions of
  // photos holds none for those told.
  std::deque<Pending> pending_;
  BatchSummary summary_;
  bool cancelled_ = false;
  std::optional<ReplaceChoice> forAll_;  // "all" or "skip all" answered: asked no more
  std::atomic<bool> asking_{false};      // a question is open: the other files wait
};

}  // namespace imbrix
