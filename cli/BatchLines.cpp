/*
 * Turns a batch's callbacks into console lines for the command line: problems, notes on folders
 * and earlier runs, one or more lines per finished result, and a progress line. RunStarted must
 * come before the per-file callbacks, since it keeps the file list that FileSized, FileFinished
 * and ShowProgress index into and starts the clock the rate is taken from. RunCommandLine builds
 * these lines, a memory budget and the batch, runs it, hands the summary to the caller and then
 * settles the batch. The free functions format the progress, estimate and summary lines and map a
 * summary to the exit status.
 */
#include "cli/BatchLines.h"

#include <cstdio>

#include "engine/batch/ByteSize.h"
#include "engine/codecs/Limits.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

// One line per problem: what happened, to which file, and why.
std::string ProblemLine(const FileProblem& problem) {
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
  // The reason follows after a colon only when there is one.
  return problem.Reason.empty() ? line : line + ": " + problem.Reason;
}

// Gives null for None and Converted, where nothing needs saying; FileFinished prints a profile
// line only for a non-null text.
const char* ProfileText(ProfileOutcome profile) {
  switch (profile) {
    case ProfileOutcome::Damaged:
      return "its colour profile is damaged";
    case ProfileOutcome::NotForRgb:
      return "its colour profile is not for its kind of pixels";
    case ProfileOutcome::Unusable:
      return "its colour profile cannot be used";
    case ProfileOutcome::Missing:
      return "it is CMYK without a colour profile to convert it through";
    case ProfileOutcome::None:
    case ProfileOutcome::Converted:
      break;
  }
  return nullptr;
}

}  // namespace

void BatchLines::FoundEarlierRun(RunJournal::Earlier what) {
  // Any other value of Earlier prints nothing.
  if (what == RunJournal::Earlier::Resumed)
    console_.Message("resuming the unfinished run in " + line_.Run.TargetDir +
                     ": the photos it resized are skipped");
  else if (what == RunJournal::Earlier::SetAside)
    console_.Message("an unfinished run with other settings left its journal in " +
                     line_.Run.TargetDir + ": set aside, every photo is resized");
}

void BatchLines::FolderNoted(const FolderNote& note) {
  // An empty folder means the source folder itself, shown as given; any other gets the path
  // separator appended.
  const std::string folder =
      note.Folder.empty() ? line_.Run.SourceDir : note.Folder + kPathSeparator;
  switch (note.What) {
    case FolderNote::Unreadable:
      console_.Message("Cannot read folder " + folder + ": " + note.Reason);
      break;
    case FolderNote::LinkNotFollowed:
      console_.Message(folder + ": a link to a folder, not followed (--follow-links does)");
      break;
    case FolderNote::Loop:
      console_.Message(folder + ": a link back to a folder it lies in, left out");
      break;
    case FolderNote::TakenAlready:
      console_.Message(folder + ": a link to a folder taken by another path, left out");
      break;
  }
}

void BatchLines::RunStarted(const FileNameList& files) {
  // Only a pointer is kept, so the list must outlive the run; every later callback indexes it.
  files_ = &files;
  start_ = std::chrono::steady_clock::now();
  const Shard& part = line_.Run.Part;
  // A shard always reports its file count; a whole run speaks only when there are no files, worded
  // for JPEG only when that is the whole format set.
  if (!part.Whole())
    console_.Message("shard " + std::to_string(part.Index) + " of " + std::to_string(part.Count) +
                     (line_.ShardFrom.empty() ? "" : " (" + line_.ShardFrom + ")") + ": " +
                     std::to_string(files.size()) + (files.size() == 1 ? " file" : " files"));
  else if (files.empty())
    console_.Message(
        std::string(line_.Run.Output.Formats == kJpegOnly ? "no JPEG files in " : "no files in ") +
        line_.Run.SourceDir + (line_.Run.Scan.Recursive ? " or its subfolders" : ""));
}

void BatchLines::FileSized(std::size_t index, const FileSizes& sizes) {
  // Shows sizes while the file is under way; the finished count is left alone.
  ShowProgress((*files_)[index], SizesText(sizes));
}

void BatchLines::Problem(std::size_t, const FileProblem& problem) {
  console_.Message(ProblemLine(problem));
}

ReplaceChoice BatchLines::AskReplace(std::size_t, const std::string& targetPath) {
  // Without a terminal the answer is No, and the path is remembered so that the Declined outcome
  // can say why it was not replaced.
  if (console_.Interactive()) return console_.AskReplace(targetPath);
  unasked_.insert(targetPath);
  return ReplaceChoice::No;
}

void BatchLines::FileFinished(std::size_t index, const FileResult& result) {
  const std::string& source = (*files_)[index];
  // With several results of a photo, each line says which result it is of.
  const std::string name = line_.Run.Also.empty() ? source : source + " -> " + result.TargetPath;
  // Results are numbered from 0 for the main one through Also.size() for the last extra one, so a
  // photo with no extras is finished at result 0.
  const bool last = result.Result == line_.Run.Also.size();
  switch (result.Outcome) {
    case FileOutcome::NotTaken:
      // Whether the file is taken is the same for all its results, so only result 0 reports it.
      if (result.Result != 0) break;  // said once for the file
      // Four cases: a known format the run takes but cannot read, a known format --formats leaves
      // out, an unknown file when only JPEG is taken, and an unknown file otherwise.
      if (result.Format && (line_.Run.Output.Formats & FormatBit(*result.Format)) != 0)
        console_.Message(source + ": a " + FormatTitle(*result.Format) +
                         " picture that cannot be read, skipped (" + result.Reason + ")");
      else if (result.Format)
        console_.Message(source + ": a " + FormatTitle(*result.Format) +
                         " picture, skipped (--formats takes it)");
      else if (line_.Run.Output.Formats == kJpegOnly)
        console_.Message(source + ": not a JPEG, skipped (" + result.Reason + ")");
      else
        console_.Message(source + ": no picture of a format taken, skipped (" + result.Reason +
                         ")");
      break;
    case FileOutcome::Declined:
      // A No from the person at the terminal prints nothing; only the unasked refusals are
      // explained.
      if (unasked_.contains(result.TargetPath))
        console_.Message("Target file " + result.TargetPath +
                         " exists: not replaced, there is no terminal to ask");
      break;
    case FileOutcome::Written:
      // A written result can print several of these lines, one for each condition it meets.
      if (result.Animated) console_.Message(name + ": an animation, its first frame written");
      if (result.DecoderWarnings > 0)
        console_.Message(name + ": written, but its data is damaged or ends early");
      if (result.ExifDropped)
        console_.Message(name + ": written without its EXIF data, which cannot be read");
      if (result.MetadataCapped)
        console_.Message(name + ": written without some of its XMP and comments (more than " +
                         std::to_string(kMaxKeptSegments) + " segments or " +
                         std::to_string(kMaxKeptBytes >> 20) + " MiB)");
      if (result.OverMaxBytes)
        console_.Message(name + ": written at " + std::to_string(result.BytesOut) +
                         " bytes, the smallest it got, over --max-bytes" +
                         (result.CarriedBytes > 0
                              ? "; its colour profile and metadata alone take " +
                                    std::to_string(result.CarriedBytes) + " bytes"
                              : std::string()));
      if (!result.OwnerKept)
        console_.Message(name +
                         ": written, but the file it replaced belonged to another user;"
                         " the result belongs to this one");
      break;
    case FileOutcome::Planned:
      console_.Message(name + ": " + SizesText(result.Sizes) +
                       (result.Copied ? ", copied unchanged" : "") +
                       (result.TargetExists ? ", target exists" : ""));
      break;
    case FileOutcome::Failed:
    // These outcomes print nothing here.
    case FileOutcome::Cancelled:
    case FileOutcome::AlreadyDone:
      break;
    case FileOutcome::UpToDate:
      if (line_.Run.DryRun) console_.Message(name + ": target up to date, skipped");
      break;
  }
  // Follows any outcome, not only Written, whenever the profile could not be used.
  if (const char* profile = ProfileText(result.Profile))
    console_.Message(name + ": " + profile + "; written unconverted");
  if (report_ != nullptr) {
    // The report's failure is printed once, on the call where it first appears; later results
    // still go to the report.
    const bool lost = !report_->Failure().empty();
    report_->Add(source, result);
    if (!lost && !report_->Failure().empty())
      console_.Message(report_->Failure() + ": the report is incomplete");
  }
  // Progress and the finished count advance once per photo, after its last result.
  if (!last) return;
  ++finished_;
  ShowProgress(source, "");
}

void BatchLines::ShowProgress(const std::string& file, const std::string& sizes) {
  // Quiet hides only the progress line; messages are still printed.
  if (line_.Quiet) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  console_.Progress(ProgressText(finished_, files_->size(), seconds, file, sizes));
}

std::string ProgressText(std::size_t done, std::size_t total, double seconds,
                         const std::string& file, const std::string& sizes) {
  // The done count is padded to the width of the total. For example, 7 of 250 gives "  7/250".
  const int digits = static_cast<int>(std::to_string(total).size());
  char text[96];
  std::snprintf(text, sizeof text, "%*zu/%zu", digits, done, total);
  std::string line = text;
  // Rate and time left need at least one file done and some time gone. Below 10 files a second the
  // rate keeps one decimal. For example, 30 done in 12 s is 2.5/s; 220 left take 88 s, shown as
  // "1:28 left".
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    std::snprintf(text, sizeof text, rate < 10 ? "  %.1f/s" : "  %.0f/s", rate);
    line += text;
    const auto left = static_cast<long long>(static_cast<double>(total - done) / rate + 0.5);
    if (left >= 3600)
      std::snprintf(text, sizeof text, "  %lld:%02lld:%02lld left", left / 3600, left / 60 % 60,
                    left % 60);
    else
      std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
    line += text;
  }
  line += "  " + file;
  if (!sizes.empty()) line += "  " + sizes;
  return line;
}

BatchSummary RunCommandLine(const CommandLine& line, BatchConsole& console,
                            const std::atomic<bool>& stop, RunReport* report,
                            const std::function<void(BatchSummary&)>& told) {
  BatchLines lines(line, console, report);
  // A memory setting of 0 means the budget derived from the machine.
  MemoryBudget memory(line.Memory != 0 ? line.Memory : MachineMemoryBudget());
  BatchSettings settings = line.Run;
  // A listed set of files replaces the scan; the settings point into the line, which outlives the
  // batch.
  if (line.Listed) settings.Files = &*line.Listed;
  Batch batch(settings, lines, memory, stop);
  BatchSummary summary = batch.Run();
  // The caller sees the summary before the batch settles.
  if (told) told(summary);
  batch.Settle();
  return summary;
}

std::string EstimateLine(const RunEstimate& estimate) {
  // Nothing made in memory means there is nothing to scale up from.
  if (estimate.Made == 0) return "estimate: the run would write nothing";
  std::string line = "estimate: about " + ShortByteSize(estimate.BytesOut) + " for " +
                     std::to_string(estimate.Photos) +
                     (estimate.Photos == 1 ? " result" : " results") + " (their photos " +
                     ShortByteSize(estimate.BytesIn) + "), from " + std::to_string(estimate.Made) +
                     " made in memory and " + std::to_string(estimate.Sized) + " sized";
  // The first photo, when given, is shown with its own sizes before and after.
  if (const auto& first = estimate.First) {
    const FileSizes& s = first->Sizes;
    line += "; " + first->Name + ": " + std::to_string(s.SourceWidth) + " x " +
            std::to_string(s.SourceHeight) + ", " + ShortByteSize(first->BytesIn) + " -> " +
            std::to_string(s.TargetWidth) + " x " + std::to_string(s.TargetHeight) + ", " +
            ShortByteSize(first->BytesOut);
  }
  return line;
}

std::string SummaryLine(const BatchSummary& summary, FormatSet formats) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", summary.Seconds);
  // The written, skipped, declined and failed counts and the seconds always appear, even at 0; the
  // others only when above 0. Stopped is named in preference to cancelled.
  return "written " + std::to_string(summary.Written) +
         (summary.Damaged > 0 ? " (" + std::to_string(summary.Damaged) + " from damaged data)"
                              : "") +
         (summary.Copied > 0 ? " (" + std::to_string(summary.Copied) + " copied unchanged)" : "") +
         (summary.UpToDate > 0 ? ", up to date " + std::to_string(summary.UpToDate) : "") +
         (summary.AlreadyDone > 0
              ? ", done by the earlier run " + std::to_string(summary.AlreadyDone)
              : "") +
         (formats == kJpegOnly ? ", skipped as not JPEG " : ", skipped as no picture ") +
         std::to_string(summary.NotPictures) +
         (summary.OtherFormats > 0 ? ", other formats " + std::to_string(summary.OtherFormats) +
                                         " (--formats takes them)"
                                   : "") +
         (summary.OverMaxBytes > 0 ? ", over --max-bytes " + std::to_string(summary.OverMaxBytes)
                                   : "") +
         (summary.UnreadFolders > 0
              ? ", folders unreadable " + std::to_string(summary.UnreadFolders)
              : "") +
         ", declined " + std::to_string(summary.Declined) + ", failed " +
         std::to_string(summary.Failed) + ", " + seconds + " s" +
         (summary.Stopped     ? " (stopped)"
          : summary.Cancelled ? " (cancelled)"
                              : "");
}

int ExitStatus(const BatchSummary& summary, bool stopRequested, bool outputLost) {
  // A stop request wins over every other status.
  if (stopRequested) return 130;
  // Failures counted as possibly passing give 4 ahead of the ordinary failures.
  if (summary.FailedMayPass > 0) return 4;
  // Files there, and none a photo the run takes (--formats left them all out): no files.
  const bool noneTaken = summary.Written + summary.Planned + summary.Declined + summary.Failed +
                                 summary.AlreadyDone + summary.UpToDate ==
                             0 &&
                         summary.OtherFormats + summary.NotPictures > 0;
  // Failures, unread folders, results over the byte limit, cancellation, or no files at all give
  // 1.
  if (summary.Failed > 0 || summary.UnreadFolders > 0 || summary.OverMaxBytes > 0 ||
      summary.Cancelled || summary.NoFiles || noneTaken)
    return 1;
  // Lost output gives 3 only when everything else went through.
  return outputLost ? 3 : 0;
}

}  // namespace imbrix
