/*
 * Runs a batch or a dry run over the JPEGs of a source folder. Batch::Run scans the folder, then
 * runs Work on Jobs-1 extra threads plus the calling thread. Each Work takes the next file index
 * under mutex_, processes the file through its own ImagePipeline with a Job as the FileHost, and
 * records the outcome and messages in results_. Flush prints those messages in folder order once
 * every earlier file is done. Replace questions are asked one at a time, and while one is open the
 * other jobs wait before their next step. DryRun only probes each file and prints its sizes.
 */
#include "cli/BatchRunner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/FolderScan.h"
#include "engine/ProcessFile.h"
#include "platform/Buffer.h"
#include "platform/FileStream.h"
#include "platform/TemporaryFiles.h"

namespace imbrix {

// Gives, for example, "written 7 (1 from damaged data), skipped as not JPEG 1, declined 0, failed
// 1, 0.3 s". The damaged part appears only when Damaged > 0, and Stopped wins over Cancelled in
// the suffix.
std::string BatchSummary::Line() const {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", Seconds);
  return "written " + std::to_string(Written) +
         (Damaged > 0 ? " (" + std::to_string(Damaged) + " from damaged data)" : "") +
         ", skipped as not JPEG " + std::to_string(NotJpeg) + ", declined " +
         std::to_string(Declined) + ", failed " + std::to_string(Failed) + ", " + seconds + " s" +
         (Stopped     ? " (stopped)"
          : Cancelled ? " (cancelled)"
                      : "");
}

// A stop gives 130 even when files failed. An empty folder or a cancelled run counts as a failure.
int BatchSummary::ExitStatus() const {
  if (Stopped) return 130;
  return Failed > 0 || Cancelled || NoFiles ? 1 : 0;
}

namespace {

// One line per problem: what happened, to which file, and why.
std::string ProblemLine(const FileProblem& problem) {
  // CannotCreate names the target path, while the other kinds name the source file. The reason
  // follows ": " only when it is not empty.
  std::string line;
  switch (problem.Kind) {
    case FileProblemKind::CannotOpen:
      line = "Cannot open file " + problem.Name;
      break;
    case FileProblemKind::CannotCreate:
      line = "Cannot create target file " + problem.TargetPath;
      break;
    case FileProblemKind::CannotProcess:
      line = "Cannot process file " + problem.Name;
      break;
  }
  return problem.Reason.empty() ? line : line + ": " + problem.Reason;
}

class Batch {
 public:
  Batch(const BatchOptions& options, BatchConsole& console, const std::atomic<bool>& stop)
      : options_(options), console_(console), stop_(stop) {}

  // The job count is capped by the file count and is at least 1, and the calling thread is itself
  // a worker, so Jobs = 1 starts no thread. Stop is checked only before a file is taken, so files
  // in hand finish. Stopped is read after all threads join.
  BatchSummary Run() {
    const auto start = std::chrono::steady_clock::now();
    CreateTargetPath(options_.TargetDir);  // as the window's Start does
    RemoveStaleTemporaryFiles(options_.TargetDir);
    ScanSourceFolder(options_.SourceDir, files_);
    if (files_.empty()) {
      console_.Message("no JPEG files in " + options_.SourceDir);
      summary_.NoFiles = true;
    }
    results_.resize(files_.size());
    const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(options_.Jobs),
                                                   std::max<std::size_t>(files_.size(), 1));
    std::vector<std::thread> threads;
    for (std::size_t j = 1; j < jobs; ++j) threads.emplace_back([this] { Work(); });
    Work();
    for (std::thread& thread : threads) thread.join();
    TrimBufferPool();
    summary_.Stopped = stop_.load();
    summary_.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return summary_;
  }

 private:
  // Messages are kept per file so that Flush can print them in folder order. done becomes true
  // only after the file's outcome is recorded.
  struct Result {
    bool done = false;
    FileOutcome outcome = FileOutcome::Failed;
    std::vector<std::string> messages;
  };

  // One job's view of the file in hand.
  class Job : public FileHost {
   public:
    Job(Batch& batch, std::size_t index) : batch_(batch), index_(index) {}
    // Called from the job's own thread; results_ is shared with the other jobs.
    void RunStep(const std::function<void()>& step) override {
      // Every step waits while a replace question is open on another thread. The asking thread
      // itself passes, since pauser_ holds its id.
      batch_.WaitWhilePaused();
      step();
    }
    SizingSettings Sizing() override { return batch_.options_.Sizing; }
    void Sized(const std::string& sizes, int) override {
      std::lock_guard lock(batch_.mutex_);
      batch_.ShowProgress(batch_.files_[index_], sizes);
    }
    void Done(int) override {}
    void Report(const FileProblem& problem) override {
      std::lock_guard lock(batch_.mutex_);
      batch_.results_[index_].messages.push_back(ProblemLine(problem));
    }
    // Takes no lock here; Batch::AskReplace takes its own locks.
    ReplaceAnswer AskReplace(const std::string& targetPath) override {
      return batch_.AskReplace(index_, targetPath);
    }
    bool RunCancelled() override {
      std::lock_guard lock(batch_.mutex_);
      return batch_.cancelled_;
    }

   private:
    Batch& batch_;
    std::size_t index_;
  };

  void Work() {
    // Each worker thread builds one pipeline and reuses it for all its files.
    ImagePipeline pipeline(options_.Quality, options_.Output);
    for (;;) {
      std::size_t index;
      {
        std::lock_guard lock(mutex_);
        // next_ is read and advanced under the lock, so each file is taken by exactly one job. The
        // file is processed outside the lock.
        if (stop_ || cancelled_ || next_ >= files_.size()) return;
        index = next_++;
      }
      Job job(*this, index);
      const FileResult result =
          ProcessFile(pipeline,
                      JobInFolders(options_.SourceDir, options_.TargetDir, files_[index],
                                   options_.Replace == ReplaceMode::Always, static_cast<int>(index),
                                   static_cast<int>(files_.size())),
                      job);
      // The lock is held through the bookkeeping, the progress line and Flush, so console output
      // from different jobs does not interleave.
      std::lock_guard lock(mutex_);
      Result& done = results_[index];
      done.done = true;
      done.outcome = result.Outcome;
      const std::string& name = files_[index];
      if (result.Outcome == FileOutcome::NotJpeg)
        done.messages.push_back(name + ": not a JPEG, skipped (" + result.Reason + ")");
      // A damaged file still counts as Written; it is counted in Damaged as well.
      if (result.Outcome == FileOutcome::Written && result.Warnings > 0) {
        done.messages.push_back(name + ": written, but its data is damaged or ends early");
        ++summary_.Damaged;
      }
      if (!result.Note.empty()) done.messages.push_back(name + ": " + result.Note);
      Count(result.Outcome);
      ++finished_;
      ShowProgress(files_[index], "");
      Flush();
    }
  }

  void Count(FileOutcome outcome) {
    switch (outcome) {
      case FileOutcome::Written:
        ++summary_.Written;
        break;
      case FileOutcome::Declined:
        ++summary_.Declined;
        break;
      case FileOutcome::NotJpeg:
        ++summary_.NotJpeg;
        break;
      case FileOutcome::Failed:
        ++summary_.Failed;
        break;
      // A cancelled outcome sets the flag but adds to no counter.
      case FileOutcome::Cancelled:
        summary_.Cancelled = true;
        break;
    }
  }

  // Messages of finished files, in the folder's order, as far as every earlier file is done.
  void Flush() {
    // Caller holds mutex_. Suppose files 0, 1 and 2, with file 2 done first: nothing is printed.
    // When 0 is done, 0 prints and Flush stops at 1. When 1 is done, 1 and 2 print.
    while (printed_ < results_.size() && results_[printed_].done) {
      for (const std::string& message : results_[printed_].messages) console_.Message(message);
      ++printed_;
    }
  }

  void ShowProgress(const std::string& file, const std::string& sizes) {
    // The percentage is finished_ * 100 / file count, rounded down: 12 of 340 gives 3. Caller
    // holds mutex_.
    if (!options_.Quiet)
      console_.Progress(file, sizes, static_cast<int>(finished_ * 100 / files_.size()));
  }

  ReplaceAnswer AskReplace(std::size_t index, const std::string& targetPath) {
    // Never answers No without a lock or a message.
    if (options_.Replace == ReplaceMode::Never) return ReplaceAnswer::No;
    // Held for the whole question, so a second job waiting here then sees forAll_ or cancelled_
    // set by the first answer.
    std::unique_lock lock(questionMutex_);  // one question at a time
    {
      std::lock_guard guard(mutex_);
      if (cancelled_) return ReplaceAnswer::Cancel;  // Cancel ended the run: nothing more is asked
    }
    if (forAll_) return *forAll_;
    // Without a terminal, each existing target is refused and noted among that file's own
    // messages.
    if (!console_.Interactive()) {
      std::lock_guard guard(mutex_);
      results_[index].messages.push_back("Target file " + targetPath +
                                         " exists: not replaced, there is no terminal to ask");
      return ReplaceAnswer::No;
    }
    // Other jobs block at their next RunStep while the console waits for the answer. Steps already
    // running continue.
    SetPaused(true);
    const ReplaceChoice choice = console_.AskReplace(targetPath);
    SetPaused(false);
    switch (choice) {
      case ReplaceChoice::YesToAll:
        forAll_ = ReplaceAnswer::Yes;
        return ReplaceAnswer::Yes;
      case ReplaceChoice::NoToAll:
        forAll_ = ReplaceAnswer::No;
        return ReplaceAnswer::No;
      case ReplaceChoice::Yes:
        return ReplaceAnswer::Yes;
      case ReplaceChoice::No:
        return ReplaceAnswer::No;
      case ReplaceChoice::Cancel:
        break;
    }
    // Cancel makes Work take no more files and makes every later question answer Cancel.
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    return ReplaceAnswer::Cancel;
  }

  void SetPaused(bool paused) {
    {
      std::lock_guard lock(pauseMutex_);
      paused_ = paused;
      // Records the thread that paused, so WaitWhilePaused lets only that thread through.
      pauser_ = std::this_thread::get_id();
    }
    resume_.notify_all();
  }

  void WaitWhilePaused() {
    std::unique_lock lock(pauseMutex_);
    resume_.wait(lock, [this] { return !paused_ || pauser_ == std::this_thread::get_id(); });
  }

  const BatchOptions& options_;
  BatchConsole& console_;
  const std::atomic<bool>& stop_;
  FileNameList files_;
  std::vector<Result> results_;
  BatchSummary summary_;
  std::mutex mutex_;  // the results, the counters and the console
  std::size_t next_ = 0;
  std::size_t printed_ = 0;
  std::size_t finished_ = 0;
  bool cancelled_ = false;
  std::optional<ReplaceAnswer> forAll_;  // "all" or "skip all" answered: asked no more
  std::mutex questionMutex_;
  std::mutex pauseMutex_;
  std::condition_variable resume_;
  bool paused_ = false;
  std::thread::id pauser_;
};

}  // namespace

BatchSummary RunBatch(const BatchOptions& options, BatchConsole& console,
                      const std::atomic<bool>& stop) {
  return Batch(options, console, stop).Run();
}

// Writes nothing and creates no folder. Only Failed and NotJpeg are counted; loaded files add to
// no counter, and Seconds keeps its default. A target counts as existing when a file of the same
// name is in TargetDir.
BatchSummary DryRun(const BatchOptions& options, BatchConsole& console) {
  BatchSummary summary;
  FileNameList files;
  ScanSourceFolder(options.SourceDir, files);
  for (const std::string& name : files) {
    const SourceProbe probe = ProbeFile(options.SourceDir + kPathSeparator + name, options.Sizing);
    switch (probe.Status) {
      case ProbeStatus::CannotOpen:
        console.Message(ProblemLine({FileProblemKind::CannotOpen, name, {}, probe.Reason}));
        ++summary.Failed;
        break;
      case ProbeStatus::NotJpeg:
        console.Message(name + ": not a JPEG, skipped (" + probe.Reason + ")");
        ++summary.NotJpeg;
        break;
      case ProbeStatus::Loaded: {
        const bool exists = FileExists(options.TargetDir + kPathSeparator + name);
        console.Message(
            name + ": " +
            FormatSizes(probe.Width, probe.Height, probe.Target.Width, probe.Target.Height) +
            (exists ? ", target exists" : ""));
        break;
      }
    }
  }
  return summary;
}

}  // namespace imbrix
