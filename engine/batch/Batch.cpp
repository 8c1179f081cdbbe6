#include "engine/batch/Batch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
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

// A name as the file system tells names apart: on Windows whatever the case of its letters.
std::string Folded(std::string name) {
  if (kNamesIgnoreCase)
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// A path below a folder with its last extension dropped and its letters in one case: the
// result of "x/IMG_1.heic" is "x/IMG_1.jpg" or, named as its source, "x/IMG_1.heic".
std::string StemKey(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparator);
  const std::size_t dot = path.find_last_of('.');
  std::string key = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                        ? path
                        : path.substr(0, dot);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

// One result's view of the run around it.
class Batch::FileInHand : public FileHost {
 public:
  FileInHand(Batch& batch, Holder result) : batch_(batch), result_(result) {}

  SizingSettings Sizing() override {
    SizingSettings sizing = batch_.results_[result_.Result].Settings.Sizing;
    if (result_.Result == 0) sizing.CanEnlarge = batch_.canEnlarge_;  // the window's, as it is now
    return sizing;
  }
  void Sized(const FileSizes& sizes) override {
    std::lock_guard lock(batch_.mutex_);
    batch_.events_.FileSized(result_.File, sizes);
  }
  void Report(const FileProblem& problem) override {
    std::lock_guard lock(batch_.mutex_);
    batch_.pending_[result_.File - batch_.delivered_].problems.push_back(problem);
    batch_.Deliver();
  }
  ReplaceChoice AskReplace(const std::string& targetPath) override {
    return batch_.AskReplace(result_.File, targetPath);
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
    return batch_.TargetFor(result_, path, photo);
  }
  void BeforePlacing(const std::uint8_t* data, std::size_t size) override {
    if (batch_.journal_) batch_.journal_->Record((*batch_.files_)[result_.File], data, size);
  }

 private:
  Batch& batch_;
  Holder result_;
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
  for (ResultSettings& result : ResultsOfRun(settings_)) {
    ResultPlan& plan = results_.emplace_back();
    plan.Settings = std::move(result);
    if (!plan.Settings.ResultName.empty()) plan.Names.emplace(plan.Settings.ResultName);
    plan.Renames =
        !plan.Names && RenamesResults(plan.Settings.Output.Formats, plan.Settings.Output.Output);
  }
}

FileNameList FilesOfRun(const BatchSettings& settings, std::vector<FolderNote>& notes,
                        int* otherFormats) {
  ScanOptions scan = settings.Scan;
  if (scan.Recursive)  // results are no sources
    for (const ResultSettings& result : ResultsOfRun(settings))
      scan.SkipFolders.push_back(result.TargetDir);
  scan.Formats = settings.Output.Formats;
  FileNameList files;
  ScanSource(settings.SourceDir, scan, files, notes, otherFormats);
  return files;
}

std::string Batch::ClaimKey(const std::string& path) const {
  // Two results collide where the file system takes their paths for one: their folders by
  // what they are, however they are spelt, and their names on Windows whatever the case of
  // their letters.
  const std::size_t slash = path.find_last_of(kPathSeparator);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = Folded(slash == std::string::npos ? path : path.substr(slash + 1));
  auto [key, added] = folderKeys_.try_emplace(folder);
  if (added) key->second = FolderKey(folder);
  return key->second + '\0' + name;
}

void Batch::RefuseTargetsHoldingOriginals() const {
  // A tree's results folder below its source is left out of the scan. Where it holds photos
  // that no photo of the run can have made, it is a folder of originals: left out, they would
  // be neither resized nor safe from the results of their namesakes elsewhere in the tree.
  const bool takesSubfolders =
      settings_.Scan.Recursive ||
      (settings_.Files != nullptr &&
       std::any_of(files_->begin(), files_->end(), [](const std::string& name) {
         return name.find(kPathSeparator) != std::string::npos;
       }));
  if (!takesSubfolders) return;
  std::set<std::string> made;        // what the run's photos give, below any results folder
  std::set<std::string> madeBefore;  // and what any picture of the tree may have given
  std::vector<std::string> targets;
  for (const ResultSettings& result : ResultsOfRun(settings_)) targets.push_back(result.TargetDir);
  for (const ResultPlan& result : results_) {
    const std::string& folder = result.Settings.TargetDir;
    // Named by a pattern, a result may have any name: nothing tells its photo.
    if (result.Names || SameFolder(folder, settings_.SourceDir) ||
        !FolderWithin(folder, settings_.SourceDir) || !IsFolder(folder))
      continue;
    if (made.empty())
      for (const std::string& name : *files_) made.insert(StemKey(name));
    // The folder's JPEGs by name, which is what results and originals mostly are.
    ScanOptions scan;
    scan.Recursive = true;
    scan.FollowLinks = settings_.Scan.FollowLinks;
    for (const std::string& other : targets)
      if (!SameFolder(other, folder)) scan.SkipFolders.push_back(other);
    FileNameList there;
    std::vector<FolderNote> notes;
    ScanSource(folder, scan, there, notes);
    for (const std::string& name : there) {
      if (made.contains(StemKey(name))) continue;
      if (madeBefore.empty()) {
        // An earlier run may have taken other formats or patterns: every file of the tree.
        ScanOptions everything;
        everything.Recursive = true;
        everything.FollowLinks = settings_.Scan.FollowLinks;
        everything.Formats = kAllFormats;
        everything.SkipFolders = targets;
        FileNameList tree;
        ScanSource(settings_.SourceDir, everything, tree, notes);
        for (const std::string& path : tree) madeBefore.insert(StemKey(path));
        madeBefore.insert({});  // scanned
      }
      if (!madeBefore.contains(StemKey(name)))
        throw RunRefused("the results folder " + folder + " lies in the source tree and holds " +
                         "photos of its own, such as " + folder + kPathSeparator + name +
                         ": left out of the run, they could be replaced by the results of "
                         "photos of the same name; choose a folder outside the source, or an "
                         "empty one");
    }
  }
}

void Batch::NumberInOrder() {
  std::vector<std::size_t> order(files_->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return (*files_)[a] < (*files_)[b]; });
  places_.assign(order.size(), 0);
  for (std::size_t rank = 0; rank < order.size(); ++rank) places_[order[rank]] = rank + 1;
}

void Batch::Settle() noexcept {
  try {
    if (journalDone_) journal_->Remove();
  } catch (const std::exception&) {
    // left for the same run started again, which resumes it and finds nothing left to do
  }
  journalDone_ = false;
  journal_.reset();
  lock_.reset();
}

BatchSummary Batch::Run() {
  const auto start = std::chrono::steady_clock::now();
  files_ = settings_.Files;
  std::vector<FolderNote> notes;
  if (files_ == nullptr) {
    scanned_ = FilesOfRun(settings_, notes, &summary_.OtherFormats);
    files_ = &scanned_;
  }
  // {n} is a photo's place among the run's paths sorted, whatever the order of the folder's
  // listing or of the jobs, and whatever shard of the run takes it.
  if (std::any_of(results_.begin(), results_.end(),
                  [](const ResultPlan& result) { return result.Names.has_value(); }))
    NumberInOrder();
  summary_.NoFiles = files_->empty();  // of the whole run: a shard may take none of them
  if (!settings_.Part.Whole()) {
    FileNameList share;
    std::vector<std::size_t> places;
    for (const std::size_t i : ShareOf(*files_, settings_.Part)) {
      share.push_back((*files_)[i]);
      if (!places_.empty()) places.push_back(places_[i]);
    }
    scanned_ = std::move(share);
    files_ = &scanned_;
    places_ = std::move(places);
  }
  for (const FolderNote& note : notes)
    if (note.What == FolderNote::Unreadable) ++summary_.UnreadFolders;
  RefuseTargetsHoldingOriginals();
  if (results_.size() > 1 && SameFolder(settings_.SourceDir, settings_.TargetDir))
    throw RunRefused("a run that replaces its photos makes no other results (--also)");
  if (!settings_.DryRun) {
    for (ResultPlan& result : results_) {
      const std::string& folder = result.Settings.TargetDir;
      CreateTargetPath(folder);
      result.TargetError = FolderError(folder);
      if (result.TargetError == 0) RemoveStaleTemporaryFiles(folder);  // left by killed runs
    }
    if (results_[0].TargetError == 0 && SameFolder(settings_.SourceDir, settings_.TargetDir)) {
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
  // A resumed run's own results, made beside their sources under other names, are no photos
  // of it: taken again they would give results of results, and other numbers to the rest.
  if (journal_ && journal_->Found() == RunJournal::Earlier::Resumed) {
    FileNameList sources;
    for (const std::string& name : *files_)
      if (!journal_->ResultOfAnother(name, settings_.SourceDir + kPathSeparator + name))
        sources.push_back(name);
    if (sources.size() != files_->size()) {
      scanned_ = std::move(sources);
      files_ = &scanned_;
      if (!places_.empty()) NumberInOrder();
    }
  }
  // In place, every photo has its own path: a result may replace its own source, never another
  // photo of the run, whatever the order the folder lists them in.
  if (journal_)
    for (std::size_t i = 0; i < files_->size(); ++i)
      claimed_.try_emplace(ClaimKey(settings_.TargetDir + kPathSeparator + (*files_)[i]),
                           Holder{i, 0});
  for (std::size_t k = 0; k < results_.size(); ++k) {
    const ResultPlan& result = results_[k];
    // Names that do not hang on the photo are given out before the run, in the list's order:
    // of two files with one result, the earlier has it, whatever the jobs.
    if (result.Names && !result.Names->ReadsPhoto()) {
      for (std::size_t i = 0; i < files_->size(); ++i) {
        try {
          claimed_.try_emplace(ClaimKey(NamedTarget({i, k}, {})), Holder{i, k});
        } catch (const std::invalid_argument&) {
          // no name for it: the file fails with the reason when it comes up
        }
      }
    }
    // Results named by their format: a photo whose name stays has its name before one renamed
    // onto it ("IMG_1.jpg" before "IMG_1.heic"), then the list's order. Among several results
    // of each photo, the earlier result has a path before a later one named onto it.
    if (result.Renames || (!result.Names && results_.size() > 1)) {
      for (const bool kept : {true, false})
        for (std::size_t i = 0; i < files_->size(); ++i) {
          const std::string target = FormattedTarget({i, k});
          if ((target == result.Settings.TargetDir + kPathSeparator + (*files_)[i]) == kept)
            claimed_.try_emplace(ClaimKey(target), Holder{i, k});
        }
    }
  }
  pending_.clear();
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
  journalDone_ = journal_ && !summary_.Stopped && !summary_.Cancelled && summary_.Failed == 0 &&
                 summary_.UnreadFolders == 0;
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
    // Each result settled without reading the file where it can be, the others made together.
    std::vector<FileResult> results(results_.size());
    std::vector<std::unique_ptr<FileInHand>> hosts;
    std::vector<FileJob> jobs;
    std::vector<ResultJob> making;
    std::vector<std::size_t> made;  // which result each of making is
    for (std::size_t k = 0; k < results_.size(); ++k) {
      const ResultPlan& plan = results_[k];
      FileJob& job = jobs.emplace_back(JobInFolders(
          settings_.SourceDir, plan.Settings.TargetDir, (*files_)[index],
          settings_.Replace == ReplacePolicy::Always || settings_.UpdateOnly, settings_.DryRun));
      job.InMemory = settings_.DryRun && settings_.InMemory;
      job.TargetPath = FormattedTarget({index, k});
      job.ReplacesSource = journal_ != nullptr;
      FileInHand& host = *hosts.emplace_back(std::make_unique<FileInHand>(*this, Holder{index, k}));
      if (plan.Names && !plan.Names->ReadsPhoto()) {
        try {
          job.TargetPath = NamedTarget({index, k}, {});  // known before reading, for --update
        } catch (const std::invalid_argument&) {
        }
      }
      const std::string folderProblem = plan.TargetError != 0
                                            ? std::strerror(plan.TargetError)
                                            : PrepareFolderOf(plan.Settings.TargetDir, job);
      // A target folder that went away (a mount that dropped) may be back for another try.
      const bool folderMayPass = MayPass(plan.TargetError) || plan.TargetError == ENOENT;
      if (std::optional<FileResult> settled =
              SettledUnread({index, k}, job, host, folderProblem, folderMayPass)) {
        results[k] = *std::move(settled);
      } else {
        making.push_back({job.TargetPath, plan.Settings.Quality, &plan.Settings.Output, &host});
        made.push_back(k);
      }
    }
    if (!making.empty()) {
      std::vector<FileResult> fresh = ProcessFileResults(jobs[made.front()], making, memory_);
      for (std::size_t i = 0; i < made.size(); ++i) results[made[i]] = std::move(fresh[i]);
    }
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t k = 0; k < results.size(); ++k) {
      if (results[k].TargetPath.empty()) results[k].TargetPath = jobs[k].TargetPath;
      results[k].Result = k;
      results[k].Milliseconds = milliseconds;
    }
    Finish(index, std::move(results));
  }
}

std::string Batch::PrepareFolderOf(const std::string& targetDir, const FileJob& job) {
  const auto slash = job.Name.rfind(kPathSeparator);
  if (slash == std::string::npos) return {};
  const std::string folder = targetDir + kPathSeparator + job.Name.substr(0, slash);
  std::lock_guard lock(mutex_);
  if (preparedFolders_.contains(folder)) return {};
  // Results go into real folders below the target only: a level that is a link (planted in a
  // shared target, or left from another tree) would take them, and the folders made for them,
  // somewhere else. --follow-links, which lets the scan through such links, lets results
  // through them too.
  for (std::size_t end = targetDir.size() + 1; end <= folder.size(); ++end) {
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

std::optional<FileResult> Batch::SettledUnread(Holder held, const FileJob& job, FileHost& host,
                                               const std::string& folderProblem,
                                               bool folderMayPass) const {
  FileResult result;
  if (!folderProblem.empty()) {  // no target folder to write into: failed at once, undecoded
    result.Reason = folderProblem;
    result.MayPass = folderMayPass;
    host.Report({FileProblemKind::CannotCreate, job.Name, job.TargetPath, result.Reason});
  } else if (settings_.UpdateOnly && !ClaimedByAnother(held, job.TargetPath) &&
             Current(held.Result, job.TargetPath, job.SourcePath)) {
    result.Outcome = FileOutcome::UpToDate;
  } else if (journal_ && journal_->Finished(job.Name, job.TargetPath)) {
    result.Outcome = FileOutcome::AlreadyDone;
  } else {
    return std::nullopt;
  }
  return result;
}

std::string Batch::NamedTarget(Holder held, const PhotoFacts& photo) const {
  const ResultPlan& plan = results_[held.Result];
  const std::string& name = (*files_)[held.File];
  const auto slash = name.rfind(kPathSeparator);
  const std::string folder =
      plan.Settings.TargetDir + kPathSeparator +
      (slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
  return folder + plan.Names->Apply(slash == std::string::npos ? name : name.substr(slash + 1),
                                    photo, plan.Settings.Sizing, places_[held.File]);
}

std::string Batch::FormattedTarget(Holder held) const {
  const ResultSettings& result = results_[held.Result].Settings;
  return ResultFileName(result.TargetDir + kPathSeparator + (*files_)[held.File],
                        result.Output.Formats, result.Output.Output);
}

bool Batch::Current(std::size_t result, const std::string& target,
                    const std::string& source) const {
  if (!IsAsNewAs(target, source)) return false;
  const std::uint64_t maxBytes = results_[result].Settings.Output.MaxBytes;
  if (maxBytes == 0) return true;
  try {  // a result over the size limit was made under other settings, or did not fit
    return FileStream::OpenRead(target)->Size() <= maxBytes;
  } catch (const IoFailure&) {
    return false;
  }
}

bool Batch::ClaimedByAnother(Holder held, const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto claim = claimed_.find(ClaimKey(path));
  return claim != claimed_.end() && claim->second != held;
}

void Batch::ClaimResult(Holder held, const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto [claim, taken] = claimed_.try_emplace(ClaimKey(path), held);
  if (taken || claim->second == held) return;
  if (claim->second.File == held.File)
    throw Failure("its result " + path + " is another of its results already");
  throw Failure("its result " + path + " is the result of " + (*files_)[claim->second.File] +
                " already");
}

FileHost::Target Batch::TargetFor(Holder held, const std::string& path, const PhotoFacts& photo) {
  const ResultPlan& plan = results_[held.Result];
  if (!plan.Names) {
    if (plan.Renames || results_.size() > 1) ClaimResult(held, path);
    return {path};
  }
  FileHost::Target target{NamedTarget(held, photo)};  // fails where the pattern gives no name
  // The run's own files are never a result: a result there would end the run's journal.
  const std::string name = target.Path.substr(target.Path.find_last_of(kPathSeparator) + 1);
  for (const char* own : {RunJournal::kFileName, FolderLock::kFileName})
    if (Folded(name) == Folded(own))
      throw Failure("its result would be named " + name + ", the name of the run's own file");
  ClaimResult(held, target.Path);
  // A name that hangs on what the photo holds is known only now.
  if (plan.Names->ReadsPhoto() && settings_.UpdateOnly) {
    const std::string source = settings_.SourceDir + kPathSeparator + (*files_)[held.File];
    target.UpToDate = Current(held.Result, target.Path, source);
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
  pending_.emplace_back();
  events_.FileStarted(index);
  return true;
}

void Batch::Finish(std::size_t index, std::vector<FileResult> results) {
  std::lock_guard lock(mutex_);
  for (const FileResult& result : results)
    if (result.Outcome == FileOutcome::Cancelled) cancelled_ = true;
  pending_[index - delivered_].results = std::move(results);
  Deliver();
}

// The problems and results of the files in the list's order, as far as every earlier file is
// finished. With one job every file is the earliest unfinished one, so nothing waits.
void Batch::Deliver() {
  while (!pending_.empty()) {
    Pending& file = pending_.front();
    for (const FileProblem& problem : file.problems) events_.Problem(delivered_, problem);
    file.problems.clear();
    if (file.results.empty()) return;
    for (const FileResult& result : file.results) {
      Count(result);
      events_.FileFinished(delivered_, result);
    }
    pending_.pop_front();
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
      if (result.Result != 0) break;  // counted once, as a file, not for each result
      // A picture of a format the run takes that cannot be read is skipped as no picture.
      ++(result.Format && (settings_.Output.Formats & FormatBit(*result.Format)) == 0
             ? summary_.OtherFormats
             : summary_.NotPictures);
      break;
    case FileOutcome::Failed:
      ++summary_.Failed;
      if (result.MayPass) ++summary_.FailedMayPass;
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
