// imbrix-batch: the batch of the main window, from a command line.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/BatchRunner.h"
#include "cli/TerminalText.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ctrl-C, a closed terminal or a polite kill: the files in hand are finished, then the run
// ends. A second signal ends the program at once.
extern "C" void OnStopSignal(int) {
  stopRequested = true;
  for (const int stop : kStopSignals) signal(stop, SIG_DFL);
}

class TerminalConsole : public imbrix::BatchConsole {
 public:
  explicit TerminalConsole(bool toStdout) : toStdout_(toStdout), progress_(isatty(2) != 0) {}
  ~TerminalConsole() override { ClearLine(); }

  void Message(const std::string& line) override {
    ClearLine();
    std::fprintf(toStdout_ ? stdout : stderr, "%s\n", imbrix::TerminalText(line).c_str());
    std::fflush(toStdout_ ? stdout : stderr);
  }
  bool Interactive() override { return isatty(0) != 0; }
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
    std::fprintf(stderr, "\r\033[K%3d%%  %s  %s", percent, imbrix::TerminalText(file).c_str(),
                 sizes.c_str());
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  void ClearLine() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }
  bool toStdout_;
  bool progress_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  imbrix::BatchOptions options;
  try {
    options = imbrix::ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc),
                                        static_cast<int>(std::thread::hardware_concurrency()));
  } catch (const imbrix::UsageError& error) {
    std::fprintf(stderr, "imbrix-batch: %s\nTry 'imbrix-batch --help'.\n",
                 imbrix::TerminalText(error.what()).c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(imbrix::kBatchUsage, stdout);
    return 0;
  }
  if (options.Version) {
    std::printf(
        "imbrix-batch %s\n"
        "License GPLv3+: GNU GPL version 3 or later.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        IMBRIX_VERSION_TEXT);
    return 0;
  }
  TerminalConsole console(options.DryRun);
  if (options.DryRun) return imbrix::DryRun(options, console).ExitStatus();

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int stop : kStopSignals) sigaction(stop, &action, nullptr);
  const imbrix::BatchSummary summary = imbrix::RunBatch(options, console, stopRequested);
  console.Message(summary.Line());
  return summary.ExitStatus();
}
