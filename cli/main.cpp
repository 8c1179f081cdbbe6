// imbrix-batch: the batch of the main window, from a command line.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "cli/MergeReports.h"
#include "cli/RunReport.h"
#include "cli/TerminalText.h"
#include "engine/batch/OptionRows.h"
#include "platform/Console.h"
#include "platform/Processors.h"
#include "platform/SystemMemory.h"

namespace {

// StopOnRequest lets the signal or console handler set this flag; the run, the end callback, the
// estimate and ExitStatus read it.
std::atomic<bool> stopRequested{false};

// The run's console: escaped messages on one stream, an optional progress line on standard error
// that any other output blanks first, and a record of the streams whose writes failed.
class TerminalConsole : public imbrix::BatchConsole {
 public:
  explicit TerminalConsole(bool toStdout)
      : toStdout_(toStdout), progress_(imbrix::IsTerminal(stderr)) {}
  // Blanks a progress line still on show, so that later output does not start after it.
  ~TerminalConsole() override { ClearLine(); }

  void Message(const std::string& line) override {
    ClearLine();
    Write(toStdout_ ? stdout : stderr, imbrix::TerminalText(line) + "\n");
  }
  // The question is only asked where it is seen and answered.
  bool Interactive() override { return imbrix::IsTerminal(stdin) && imbrix::IsTerminal(stderr); }
  // Asks again after any answer it does not know. End of input or a read failure counts as Cancel.
  imbrix::ReplaceChoice AskReplace(const std::string& targetPath) override {
    using imbrix::ReplaceChoice;
    ClearLine();
    for (;;) {
      std::fprintf(stderr,
                   "Target file %s exists. Replace? [y]es, [n]o, [a]ll, [s]kip all, [c]ancel: ",
                   imbrix::TerminalText(targetPath).c_str());
      std::fflush(stderr);
      std::string answer;
      if (!std::getline(std::cin, answer)) return ReplaceChoice::Cancel;
      if (answer == "y" || answer == "yes") return ReplaceChoice::Yes;
      if (answer == "n" || answer == "no") return ReplaceChoice::No;
      if (answer == "a" || answer == "all") return ReplaceChoice::YesToAll;
      if (answer == "s" || answer == "skip all") return ReplaceChoice::NoToAll;
      if (answer == "c" || answer == "cancel") return ReplaceChoice::Cancel;
    }
  }
  void Progress(const std::string& text) override {
    if (!progress_) return;
    ClearLine();
    // TerminalColumns gives 0 where the width is unknown, and ProgressLine then leaves the line
    // uncut.
    const std::string line = imbrix::ProgressLine(text, imbrix::TerminalColumns(stderr));
    Write(stderr, line);
    // This counts bytes, not columns. Each shown character is at least one byte, so the blanks of
    // ClearLineText cover at least the whole line.
    shown_ = line.size();
  }

  // Everything written so far reached its stream: false after a closed pipe or a full disk.
  bool AllWritten() {
    // A last flush of standard output. Standard error needs none, because Write flushes each text
    // it writes.
    if (!lost_[0] && std::fflush(stdout) != 0) lost_[0] = true;
    return !lost_[0] && !lost_[1];
  }

 private:
  void ClearLine() {
    if (shown_ == 0) return;
    Write(stderr, imbrix::ClearLineText(shown_));
    shown_ = 0;
  }
  // A stream that failed once is written to no more; the run goes on.
  void Write(std::FILE* stream, const std::string& text) {
    bool& lost = lost_[stream == stdout ? 0 : 1];
    if (lost) return;
    if (std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) lost = true;
  }
  bool toStdout_;
  bool progress_;
  std::size_t shown_ = 0;          // the length of the progress line on show
  bool lost_[2] = {false, false};  // standard output, standard error
};

}  // namespace

// --merge-reports OUT REPORT...: 0 merged, 1 merged with files that failed, 2 refused.
int MergeReports(const std::vector<std::string>& words) {
  // words[0] is --merge-reports, words[1] is OUT and the rest are the shards' reports; main has
  // already checked that there are at least three words. Only MergeRefused is caught here.
  try {
    const imbrix::MergeOutcome outcome =
        imbrix::MergeReports(words.at(1), {words.begin() + 2, words.end()});
    std::fprintf(stderr, "merged %s\n", imbrix::TerminalText(outcome.Summary).c_str());
    return outcome.AnyFailed ? 1 : 0;
  } catch (const imbrix::MergeRefused& refusal) {
    std::fprintf(stderr, "imbrix-batch: %s\n", imbrix::TerminalText(refusal.what()).c_str());
    return 2;
  }
}

// --list: the paths of the files the run would take, with "/" between levels.
int ListFiles(const imbrix::CommandLine& line) {
  // Only FilesOfRun fills these notes. A list given on the command line (Listed) is used as it is
  // and leaves notes empty.
  std::vector<imbrix::FolderNote> notes;
  const imbrix::FileNameList files =
      line.Listed ? *line.Listed : imbrix::FilesOfRun(line.Run, notes);
  int status = 0;
  for (const imbrix::FolderNote& note : notes)
    if (note.What == imbrix::FolderNote::Unreadable) {
      std::fprintf(stderr, "imbrix-batch: cannot read folder %s: %s\n",
                   imbrix::TerminalText(note.Folder).c_str(), note.Reason.c_str());
      // An unreadable folder makes the status 1, but the list still goes out.
      status = 1;
    }
  // ShareOf picks the indices of the files that fall to this run's shard (Part).
  const std::vector<std::size_t> share = imbrix::ShareOf(files, line.Run.Part);
  // A line each cannot hold a name that holds a line break: no list rather than a wrong one.
  if (!line.NulSeparated)
    for (const std::size_t i : share)
      if (files[i].find_first_of("\n\r") != std::string::npos) {
        std::fprintf(stderr,
                     "imbrix-batch: the name %s holds a line break, which a list of one name a "
                     "line cannot hold: give -0 for names that end with NUL bytes\n",
                     imbrix::TerminalText(files[i]).c_str());
        // The check covers the whole share before anything is written, so a refused list prints
        // nothing to standard output.
        return 2;
      }
  for (const std::size_t i : share) {
    std::string path = files[i];
    for (char& c : path)
      if (imbrix::IsPathSeparator(c)) c = '/';
    path += line.NulSeparated ? '\0' : '\n';
    // A short write, such as to a closed pipe or a full disk, ends the listing with status 3.
    if (std::fwrite(path.data(), 1, path.size(), stdout) != path.size()) return 3;
  }
  return std::fflush(stdout) == 0 ? status : 3;
}

int main(int argc, char** argv) {
  imbrix::KeepStandardStreamsOpen();
  imbrix::PrepareConsole();
  imbrix::KeepFreedMemory();
  // The words after the program's name; on Windows they are converted to UTF-8 from the wide
  // command line.
  const std::vector<std::string> words = imbrix::CommandLineWords(argc, argv);
  // --merge-reports is checked before parsing, so its OUT and reports are never parsed as options.
  if (!words.empty() && words.front() == "--merge-reports") {
    if (words.size() < 3) {
      std::fputs("imbrix-batch: --merge-reports takes OUT, then the shards' reports\n", stderr);
      return 2;
    }
    return MergeReports(words);
  }
  imbrix::CommandLine line;
  try {
    line = imbrix::ParseCommandLine(
        words, imbrix::UsableProcessors(), [](const char* name) -> std::optional<std::string> {
          const char* value = std::getenv(name);
          return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        });
  } catch (const std::bad_alloc&) {
    std::fputs("imbrix-batch: there is not enough memory to hold the list of files\n", stderr);
    return 4;  // may pass, with more memory or a shorter list
  } catch (const imbrix::UsageError& error) {
    // Prints the message, then each valid choice indented, then the help hint. Every text is
    // escaped, since it may hold a word the user typed.
    std::fprintf(stderr, "imbrix-batch: %s\n", imbrix::TerminalText(error.what()).c_str());
    for (const std::string& choice : error.Choices)
      std::fprintf(stderr, "  %s\n", imbrix::TerminalText(choice).c_str());
    std::fputs("Try 'imbrix-batch --help'.\n", stderr);
    return 2;
  }
  // Warnings show even before --help and --version, and those two come before --list and the run.
  for (const std::string& warning : line.Warnings)
    std::fprintf(stderr, "imbrix-batch: %s\n", imbrix::TerminalText(warning).c_str());
  if (line.Help) {
    std::fputs(imbrix::UsageText().c_str(), stdout);
    return 0;
  }
  if (line.Version) {
    std::printf(
        "imbrix-batch %s\n"
        "License GPLv3+: GNU GPL version 3 or later.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        IMBRIX_VERSION_TEXT);
    return 0;
  }
  // Listing opens no report, so --list never creates or empties the report file.
  if (line.List) return ListFiles(line);
  std::unique_ptr<imbrix::RunReport> report;
  if (!line.ReportPath.empty()) {
    try {
      // The report is created before the run, so a path that cannot be written gives status 2
      // before any file is touched. Begin then writes the header record.
      report = std::make_unique<imbrix::RunReport>(line.ReportPath);
    } catch (const imbrix::IoFailure& failure) {
      std::fprintf(stderr, "imbrix-batch: %s\n", imbrix::TerminalText(failure.what()).c_str());
      return 2;
    }
    report->Begin({IMBRIX_VERSION_TEXT, imbrix::RunSettings(line.Run), line.Run.Part,
                   line.Run.SourceDir, line.Run.TargetDir});
  }
  TerminalConsole console(line.Run.DryRun);
  // From here on, the first Ctrl+C or termination signal only sets stopRequested.
  imbrix::StopOnRequest(stopRequested);
  imbrix::BatchSummary summary;
  try {
    summary = imbrix::RunCommandLine(
        line, console, stopRequested, report.get(), [&](imbrix::BatchSummary& ended) {
          ended.Stopped = ended.Stopped || stopRequested;
          if (report) report->End(ended);
          if (!line.Run.DryRun)
            console.Message(imbrix::SummaryLine(ended, line.Run.Output.Formats));
        });
  } catch (const imbrix::RunRefused& refusal) {
    console.Message(std::string("imbrix-batch: ") + refusal.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // Beyond one file's (which fails that file): the run's own lists and names.
    console.Message("imbrix-batch: there is not enough memory for the run's list of files");
    return 4;
  }
  if (line.Estimate && !stopRequested) {
    try {
      // Uses --memory when it is given, otherwise the machine's own budget.
      imbrix::MemoryBudget memory(line.Memory != 0 ? line.Memory : imbrix::MachineMemoryBudget());
      std::vector<imbrix::FolderNote> notes;
      // The file list is built again for the estimate, and its folder notes are not shown.
      const imbrix::FileNameList files =
          line.Listed ? *line.Listed : imbrix::FilesOfRun(line.Run, notes);
      console.Message(
          imbrix::EstimateLine(imbrix::EstimateRun(line.Run, files, memory, stopRequested)));
    } catch (const std::exception& failure) {
      // A failed estimate is only reported; it does not change the exit status.
      console.Message(std::string("imbrix-batch: no estimate: ") + failure.what());
    }
  }
  const bool reportLost = report && !report->Failure().empty();
  // Lost console output and a failed report write reach ExitStatus as a single flag.
  return imbrix::ExitStatus(summary, stopRequested, !console.AllWritten() || reportLost);
}
