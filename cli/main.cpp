// imbrix-batch: the batch of the main window, from a command line.
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "platform/Console.h"

namespace {

std::atomic<bool> stopRequested{false};

class TerminalConsole : public imbrix::BatchConsole {
 public:
  explicit TerminalConsole(bool toStdout)
      : toStdout_(toStdout), progress_(imbrix::IsTerminal(stderr)) {}
  ~TerminalConsole() override { ClearLine(); }

  void Message(const std::string& line) override {
    ClearLine();
    std::fprintf(toStdout_ ? stdout : stderr, "%s\n", imbrix::TerminalText(line).c_str());
    std::fflush(toStdout_ ? stdout : stderr);
  }
  bool Interactive() override { return imbrix::IsTerminal(stdin); }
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
  void Progress(const std::string& file, const std::string& sizes, int percent) override {
    if (!progress_) return;
    ClearLine();
    char share[8];
    std::snprintf(share, sizeof share, "%3d%%", percent);
    const std::string line = share + ("  " + imbrix::TerminalText(file)) + "  " + sizes;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown_ = line.size();
  }

 private:
  void ClearLine() {
    if (shown_ == 0) return;
    std::fputs(imbrix::ClearLineText(shown_).c_str(), stderr);
    shown_ = 0;
  }
  bool toStdout_;
  bool progress_;
  std::size_t shown_ = 0;  // the length of the progress line on show
};

}  // namespace

int main(int argc, char** argv) {
  imbrix::KeepStandardStreamsOpen();
  imbrix::PrepareConsole();
  imbrix::CommandLine line;
  try {
    line = imbrix::ParseCommandLine(imbrix::CommandLineWords(argc, argv),
                                    static_cast<int>(std::thread::hardware_concurrency()));
  } catch (const imbrix::UsageError& error) {
    std::fprintf(stderr, "imbrix-batch: %s\nTry 'imbrix-batch --help'.\n",
                 imbrix::TerminalText(error.what()).c_str());
    return 2;
  }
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
  TerminalConsole console(line.Run.DryRun);
  imbrix::StopOnRequest(stopRequested);
  imbrix::BatchSummary summary = imbrix::RunCommandLine(line, console, stopRequested);
  summary.Stopped = summary.Stopped || stopRequested;
  if (!line.Run.DryRun) console.Message(imbrix::SummaryLine(summary));
  return imbrix::ExitStatus(summary, stopRequested);
}
