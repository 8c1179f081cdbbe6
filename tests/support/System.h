#pragma once

#include <functional>
#include <string>
#include <vector>

// What the tests do differently on each system, so that the tests themselves are the same
// everywhere. Made in tests/support/linux and tests/support/win32.
namespace imbrix::test {

// The calling thread's scheduling: its policy (SCHED_IDLE, ...), on Windows its priority.
int ThreadPriority();
// What ThreadPriority() says of a thread that runs at idle priority.
extern const int kIdleThreadPriority;

// Runs a shell command; fails the calling test when it does not exit with 0.
void Run(const std::string& command);
std::string Quote(const std::string& text);
// Runs a program with its input from nowhere and its output dropped: its exit status.
int RunProgram(const std::string& program, const std::string& arguments);

// A program started beside the test and left running, to be killed at a moment of the test's
// choosing as a power cut or the task manager would end it. Killed when it goes, if still on.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // True once it has ended by itself, with its exit status in status.
  bool Ended(int& status);
  // Ends it at once unless it has ended; true when it was still running.
  bool Kill();

 private:
  long long process_ = -1;  // a pid, or a process handle
  bool ended_ = false;
  int status_ = 0;
};

// Where a tool of the build machine may write path: path itself, or on Windows a plain name
// beside it (the tools take names in the ANSI code page), renamed to path afterwards.
std::string PathForTools(const std::string& path);

// Makes entries in folder that are named like files but are not regular files (a FIFO, a link
// to a device; on Windows a device name) and returns their names, each ending in extension.
std::vector<std::string> MakeOtherThanFiles(const std::string& folder,
                                            const std::string& extension);

// JPEG names that are awkward here but valid: a byte outside UTF-8 and a line break on Linux,
// characters outside every ANSI code page on Windows; a leading dash on both.
std::vector<std::string> OddJpegNames();

// A JPEG name that a label could take for markup, as far as the system allows.
std::string MarkupJpegName();

// Other spellings of the existing folder path that name the same folder.
std::vector<std::string> SameFolderSpellings(const std::string& path);

// Runs body where permissions bind the writer: on Linux in a child process as the unprivileged
// user "nobody" when the tests run as root (root ignores mode bits); on Windows right here,
// where the read-only attribute binds every user. Whether it returned true.
bool AsBoundUser(const std::function<bool()>& body);

// The id of a process that has ended.
unsigned long EndedProcessId();

// Widgets draw offscreen in the tests where the system has no display of its own to offer.
void ChooseTestDisplay();

}  // namespace imbrix::test
