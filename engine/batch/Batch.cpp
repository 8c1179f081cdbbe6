#include "engine/batch/Batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "engine/batch/JournalVersionOne.h"
#include "engine/batch/OptionRows.h"
#include "platform/Buffer.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "platform/FolderLock.h"
#include "platform/Folders.h"
#include "platform/TemporaryFiles.h"

namespace imbrix {
namespace {

// Two results collide where the file system takes their paths for one: on Windows whatever
// the case of their letters.
std::string ClaimKey(std::string path) {
  if (kNamesIgnoreCase)
    for (char& c : path)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return path;
}

}  // namespace

// One file's view of the run around it.
class Batch::FileInHand : public FileHost {
 public:
  FileInHand(Batch& batch, std::size_t index) : batch_(batch), index_(index) {}

  SizingSettings Sizing() override {
    SizingSettings sizing = batch_.settings_.Sizing;
    sizing.CanEnlarge = batch_.canEnlarge_;
    return sizing;
  }
  void Sized(const FileSizes& sizes) override {
    std::lock_guard lock(batch_.mutex_);
    batch_.events_.FileSized(index_, sizes);
  }
  void Report(const FileProblem& problem) override {
    std::lock_guard lock(batch_.mutex_);
    batch_.pending_[index_].problems.push_back(problem);
    batch_.Deliver();
  }
  ReplaceChoice AskReplace(const std::string& targetPath) override {
    return batch_.AskReplace(index_, targetPath);
  }
  bool RunCancelled() override {
    std::lock_guard lock(batch_.mutex_);
    return batch_.cancelled_;
  }
  void BetweenSteps() override {
    if (batch_.asking_) {
      std::lock_guard wait(batch_.mutex_);  // held by the open question
    }
  }
  Target TargetFor(const std::string& path, const PhotoFacts& photo) override {
    return batch_.TargetFor(index_, path, photo);
  }
  void BeforePlacing(const std::uint8_t* data, std::size_t size) override {
    if (batch_.journal_) batch_.journal_->Record((*batch_.files_)[index_], data, size);
  }

 private:
  Batch& batch_;
  std::size_t index_;
};

Batch::Batch(BatchSettings settings, BatchEvents& events, MemoryBudget& memory,
             const std::atomic<bool>& stop)
    : settings_(std::move(settings)),
      events_(events),
      memory_(memory),
      stop_(stop),
      canEnlarge_(settings_.Sizing.CanEnlarge) {
  if (settings_.Quality < 1 || settings_.Quality > 100)
    throw std::invalid_argument("a batch needs a quality from 1 to 100");
  if (!settings_.ResultName.empty()) names_.emplace(settings_.ResultName);
  renames_ = !names_ && RenamesResults(settings_.Output.Formats, settings_.Output.Output);
}

BatchSummary Batch::Run() {
  const auto start = std::chrono::steady_clock::now();
  files_ = settings_.Files;
  std::vector<FolderNote> notes;
  if (files_ == nullptr) {
    ScanOptions scan = settings_.Scan;
    if (scan.Recursive) scan.SkipFolder = settings_.TargetDir;  // results are no sources
    scan.Formats = settings_.Output.Formats;
    ScanSource(settings_.SourceDir, scan, scanned_, notes, &summary_.OtherFormats);
    files_ = &scanned_;
  }
  for (const FolderNote& note : notes)
    if (note.What == FolderNote::Unreadable) ++summary_.UnreadFolders;
  if (!settings_.DryRun) {
    CreateTargetPath(settings_.TargetDir);
    targetError_ = FolderError(settings_.TargetDir);
    RemoveStaleTemporaryFiles(settings_.TargetDir);  // left by runs that were killed
    if (targetError_ == 0 && SameFolder(settings_.SourceDir, settings_.TargetDir)) {
      // One run at a time replaces a folder's photos: a second would take the first's journal
      // for one a crash left, and resize its photos again.
      try {
        lock_ = FolderLock::TryTake(settings_.TargetDir);
      } catch (const IoFailure& failure) {
        throw RunRefused(failure.what());
      }
      if (!lock_)
        throw RunRefused("another run is replacing the photos of " + settings_.TargetDir +
                         " (--in-place); start this one when it has ended");
      try {
        journal_ = std::make_unique<RunJournal>(settings_.TargetDir, JournalSettings(settings_),
                                                VersionOneSettings(settings_));
      } catch (const std::exception& failure) {
        throw RunRefused(std::string("an in-place run keeps a journal, so that a crash never "
                                     "resizes a photo twice, and this one cannot: ") +
                         failure.what());
      }
    }
  }
  // {n} is a photo's place among the run's paths sorted, whatever the order of the folder's
  // listing or of the jobs.
  if (names_) {
    std::vector<std::size_t> order(files_->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return (*files_)[a] < (*files_)[b]; });
    places_.assign(order.size(), 0);
    for (std::size_t rank = 0; rank < order.size(); ++rank) places_[order[rank]] = rank + 1;
  }
  // In place, every photo has its own path: a result may replace its own source, never another
  // photo of the run, whatever the order the folder lists them in.
  if (journal_)
    for (std::size_t i = 0; i < files_->size(); ++i)
      claimed_.try_emplace(ClaimKey(settings_.TargetDir + kPathSeparator + (*files_)[i]), i);
  // Names that do not hang on sizes are given out before the run, in the list's order: of two
  // files with one result, the earlier has it, whatever the jobs.
  if (names_ && !names_->ReadsPhoto()) {
    for (std::size_t i = 0; i < files_->size(); ++i) {
      try {
        claimed_.try_emplace(ClaimKey(NamedTarget(i, {})), i);
      } catch (const std::invalid_argument&) {
        // no name for it: the file fails with the reason when it comes up
      }
    }
  }
  // Results named by their format: a photo whose name stays has its name before one renamed
  // onto it ("IMG_1.jpg" before "IMG_1.heic"), then the list's order.
  if (renames_) {
    for (const bool kept : {true, false})
      for (std::size_t i = 0; i < files_->size(); ++i) {
        const std::string target = FormattedTarget(i);
        if ((target == settings_.TargetDir + kPathSeparator + (*files_)[i]) == kept)
          claimed_.try_emplace(ClaimKey(target), i);
      }
  }
  pending_.assign(files_->size(), {});
  summary_.NoFiles = files_->empty();
  {
    std::lock_guard lock(mutex_);
    for (const FolderNote& note : notes) events_.FolderNoted(note);
    if (journal_ && journal_->Found() != RunJournal::Earlier::None)
      events_.FoundEarlierRun(journal_->Found());
    events_.RunStarted(*files_);
  }
  const std::size_t jobs = std::clamp<std::size_t>(static_cast<std::size_t>(settings_.Jobs), 1,
                                                   std::max<std::size_t>(files_->size(), 1));
  // A failure that escapes a job (memory for a name, a front end's own) ends the run: the other
  // jobs finish their files, and it is raised here once every thread has ended.
  std::exception_ptr failure;
  const auto job = [this, &failure] {
    try {
      Work();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure) failure = std::current_exception();
      cancelled_ = true;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t j = 1; j < jobs; ++j) threads.emplace_back(job);
  job();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  // A run that finished every photo leaves nothing to resume. One that was stopped or
  // cancelled, failed a photo or could not read a folder keeps its journal, so that the same
  // run started again (with more memory, the folder readable) goes on where it ended instead
  // of resizing the photos it did a second time.
  if (journal_ && !summary_.Stopped && !summary_.Cancelled && summary_.Failed == 0 &&
      summary_.UnreadFolders == 0)
    journal_->Remove();
  journal_.reset();
  lock_.reset();
  TrimBufferPool();  // the pooled image memory of the run goes back to the system
  summary_.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard lock(mutex_);
  events_.RunFinished(summary_);
  return summary_;
}

void Batch::Work() {
  std::size_t index = 0;
  while (Claim(index)) {
    const auto start = std::chrono::steady_clock::now();
    FileJob job = JobInFolders(settings_.SourceDir, settings_.TargetDir, (*files_)[index],
                               settings_.Replace == ReplacePolicy::Always || settings_.UpdateOnly,
                               settings_.DryRun);
    job.TargetPath = FormattedTarget(index);
    job.ReplacesSource = journal_ != nullptr;
    FileInHand host(*this, index);
    if (names_ && !names_->ReadsPhoto()) {
      try {
        job.TargetPath = NamedTarget(index, {});  // known before reading, for --update
      } catch (const std::invalid_argument&) {
      }
    }
    const std::string folderProblem =
        targetError_ != 0 ? std::strerror(targetError_) : PrepareFolderOf(job);
    std::optional<FileResult> settled = SettledUnread(index, job, host, folderProblem);
    FileResult result = settled
                            ? *std::move(settled)
                            : ProcessFile(job, settings_.Quality, settings_.Output, host, memory_);
    if (result.TargetPath.empty()) result.TargetPath = job.TargetPath;
    result.Milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Finish(index, result);
  }
}

std::string Batch::PrepareFolderOf(const FileJob& job) {
  const auto slash = job.Name.rfind(kPathSeparator);
  if (slash == std::string::npos) return {};
  const std::string folder = settings_.TargetDir + kPathSeparator + job.Name.substr(0, slash);
  std::lock_guard lock(mutex_);
  if (preparedFolders_.contains(folder)) return {};
  // Results go into real folders below the target only: a level that is a link (planted in a
  // shared target, or left from another tree) would take them, and the folders made for them,
  // somewhere else. --follow-links, which lets the scan through such links, lets results
  // through them too.
  for (std::size_t end = settings_.TargetDir.size() + 1; end <= folder.size(); ++end) {
    if (end < folder.size() && !IsPathSeparator(folder[end])) continue;
    const std::string level = folder.substr(0, end);
    if (!settings_.Scan.FollowLinks && IsLink(level))
      return level +
             " is a link: results go into real folders below the target only "
             "(--follow-links takes links there too)";
    if (settings_.DryRun) continue;  // says what the run would, and makes nothing
    CreateFolder(level);
    if (const int error = FolderError(level); error != 0) return std::strerror(error);
  }
  if (!settings_.DryRun) RemoveStaleTemporaryFiles(folder);  // left by runs that were killed
  preparedFolders_.insert(folder);
  return {};
}

std::optional<FileResult> Batch::SettledUnread(std::size_t index, const FileJob& job,
                                               FileHost& host,
                                               const std::string& folderProblem) const {
  FileResult result;
  if (!folderProblem.empty()) {  // no target folder to write into: failed at once, undecoded
    result.Reason = folderProblem;
    host.Report({FileProblemKind::CannotCreate, job.Name, job.TargetPath, result.Reason});
  } else if (settings_.UpdateOnly && !ClaimedByAnother(index, job.TargetPath) &&
             Current(job.TargetPath, job.SourcePath)) {
    result.Outcome = FileOutcome::UpToDate;
  } else if (journal_ && journal_->Finished(job.Name, job.TargetPath)) {
    result.Outcome = FileOutcome::AlreadyDone;
  } else {
    return std::nullopt;
  }
  return result;
}

std::string Batch::NamedTarget(std::size_t index, const PhotoFacts& photo) const {
  const std::string& name = (*files_)[index];
  const auto slash = name.rfind(kPathSeparator);
  const std::string folder =
      settings_.TargetDir + kPathSeparator +
      (slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
  return folder + names_->Apply(slash == std::string::npos ? name : name.substr(slash + 1), photo,
                                settings_.Sizing, places_[index]);
}

std::string Batch::FormattedTarget(std::size_t index) const {
  return ResultFileName(settings_.TargetDir + kPathSeparator + (*files_)[index],
                        settings_.Output.Formats, settings_.Output.Output);
}

bool Batch::Current(const std::string& target, const std::string& source) const {
  if (!IsAsNewAs(target, source)) return false;
  if (settings_.Output.MaxBytes == 0) return true;
  try {  // a result over the size limit was made under other settings, or did not fit
    return FileStream::OpenRead(target)->Size() <= settings_.Output.MaxBytes;
  } catch (const IoFailure&) {
    return false;
  }
}

bool Batch::ClaimedByAnother(std::size_t index, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto claim = claimed_.find(ClaimKey(path));
  return claim != claimed_.end() && claim->second != index;
}

void Batch::ClaimResult(std::size_t index, const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto [claim, taken] = claimed_.try_emplace(ClaimKey(path), index);
  if (!taken && claim->second != index)
    throw Failure("its result " + path + " is the result of " + (*files_)[claim->second] +
                  " already");
}

FileHost::Target Batch::TargetFor(std::size_t index, const std::string& path,
                                  const PhotoFacts& photo) {
  if (!names_) {
    if (renames_) ClaimResult(index, path);
    return {path};
  }
  FileHost::Target target{NamedTarget(index, photo)};  // fails where the pattern gives no name
  ClaimResult(index, target.Path);
  // A name that hangs on what the photo holds is known only now.
  if (names_->ReadsPhoto() && settings_.UpdateOnly) {
    const std::string source = settings_.SourceDir + kPathSeparator + (*files_)[index];
    target.UpToDate = Current(target.Path, source);
  }
  return target;
}

bool Batch::Claim(std::size_t& index) {
  std::lock_guard lock(mutex_);
  if (next_ >= files_->size() || cancelled_) return false;
  if (stop_) {
    summary_.Stopped = true;
    return false;
  }
  index = next_++;
  events_.FileStarted(index);
  return true;
}

void Batch::Finish(std::size_t index, const FileResult& result) {
  std::lock_guard lock(mutex_);
  if (result.Outcome == FileOutcome::Cancelled) cancelled_ = true;
  pending_[index].result = result;
  Deliver();
}

// The problems and results of the files in the list's order, as far as every earlier file is
// finished. With one job every file is the earliest unfinished one, so nothing waits.
void Batch::Deliver() {
  while (delivered_ < pending_.size()) {
    Pending& file = pending_[delivered_];
    for (const FileProblem& problem : file.problems) events_.Problem(delivered_, problem);
    file.problems.clear();
    if (!file.result) return;
    Count(*file.result);
    events_.FileFinished(delivered_, *file.result);
    file.result.reset();
    ++delivered_;
  }
}

void Batch::Count(const FileResult& result) {
  switch (result.Outcome) {
    case FileOutcome::Written:
      ++summary_.Written;
      if (result.DecoderWarnings > 0) ++summary_.Damaged;
      if (result.OverMaxBytes) ++summary_.OverMaxBytes;
      if (result.Copied) ++summary_.Copied;
      break;
    case FileOutcome::Planned:
      ++summary_.Planned;
      break;
    case FileOutcome::Declined:
      ++summary_.Declined;
      break;
    case FileOutcome::NotTaken:
      // A picture of a format the run takes that cannot be read is skipped as no picture.
      ++(result.Format && (settings_.Output.Formats & FormatBit(*result.Format)) == 0
             ? summary_.OtherFormats
             : summary_.NotPictures);
      break;
    case FileOutcome::Failed:
      ++summary_.Failed;
      break;
    case FileOutcome::Cancelled:
      summary_.Cancelled = true;
      break;
    case FileOutcome::AlreadyDone:
      ++summary_.AlreadyDone;
      break;
    case FileOutcome::UpToDate:
      ++summary_.UpToDate;
      break;
  }
}

ReplaceChoice Batch::AskReplace(std::size_t index, const std::string& targetPath) {
  if (settings_.Replace == ReplacePolicy::Never) return ReplaceChoice::No;
  // One question at a time; the other files wait at their next step or event until it is
  // answered, so nothing else reaches the user meanwhile.
  std::lock_guard lock(mutex_);
  if (cancelled_) return ReplaceChoice::Cancel;  // Cancel ended the run: nothing more is asked
  if (forAll_) return *forAll_;
  asking_ = true;
  const ReplaceChoice choice = events_.AskReplace(index, targetPath);
  asking_ = false;
  switch (choice) {
    case ReplaceChoice::Yes:
    case ReplaceChoice::No:
      return choice;
    case ReplaceChoice::YesToAll:
      forAll_ = ReplaceChoice::Yes;
      return ReplaceChoice::Yes;
    case ReplaceChoice::NoToAll:
      forAll_ = ReplaceChoice::No;
      return ReplaceChoice::No;
    case ReplaceChoice::Cancel:
      break;
  }
  cancelled_ = true;
  return ReplaceChoice::Cancel;
}

}  // namespace imbrix
