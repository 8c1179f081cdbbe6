/*
 * Linux side of the test platform layer. Commands and programs run through std::system and sh, so
 * arguments go through Quote first. RunningProgram forks and execs directly, polls its child in
 * Ended and reaps it there or in Kill; the destructor kills anything still running.
 */
#include "tests/support/System.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/linux/ChildProcess.h"

namespace imbrix::test {

int ThreadPriority() {
  return sched_getscheduler(0);
}
const int kIdleThreadPriority = SCHED_IDLE;

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Run(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;
}

int RunProgram(const std::string& program, const std::string& arguments) {
  const int status =
      std::system((program + " " + arguments + " </dev/null >/dev/null 2>&1").c_str());
  // A child ended by a signal has no exit code and reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
  // argv is built before fork, so the child only calls open, dup2, execv and _exit.
  std::vector<const char*> argv = {program.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int nowhere = open("/dev/null", O_RDWR);
    for (const int stream : {0, 1, 2}) dup2(nowhere, stream);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    // 127 marks a program execv could not start, as a shell reports a missing command.
    _exit(127);
  }
  process_ = child;
  if (child < 0) ADD_FAILURE() << "cannot start " << program;
}

RunningProgram::~RunningProgram() {
  Kill();
}

bool RunningProgram::Ended(int& status) {
  if (!ended_ && process_ > 0) {
    int wait = 0;
    // WNOHANG only polls: a child still running leaves ended_ false and status_ unchanged.
    if (waitpid(static_cast<pid_t>(process_), &wait, WNOHANG) == process_) {
      ended_ = true;
      status_ = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    }
  }
  status = status_;
  return ended_;
}

bool RunningProgram::Kill() {
  int status = 0;
  if (process_ <= 0 || Ended(status)) return false;
  kill(static_cast<pid_t>(process_), SIGKILL);
  // Waiting reaps the killed child so no zombie is left behind.
  waitpid(static_cast<pid_t>(process_), nullptr, 0);
  ended_ = true;
  status_ = -1;
  return true;
}

std::string PathForTools(const std::string& path) {
  return path;
}

std::vector<std::string> MakeOtherThanFiles(const std::string& folder,
                                            const std::string& extension) {
  const std::string fifo = "fifo" + extension, device = "zero" + extension;
  if (mkfifo((folder + "/" + fifo).c_str(), 0600) != 0) ADD_FAILURE() << "no FIFO";
  std::filesystem::create_symlink("/dev/zero", folder + "/" + device);
  return {fifo, device};
}

std::vector<std::string> OddJpegNames() {
  return {"caf\xE9.jpg", "line\nbreak.jpg", "-dash.jpg"};
}

std::string MarkupJpegName() {
  return "IMG <b>big 0001.jpg";
}

std::vector<std::string> SameFolderSpellings(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // The path-link symlink leads back to the same folder, as the third of the four spellings.
  std::filesystem::create_directory_symlink(path, path + "-link");
  return {path + "/", path + "/.", path + "-link", path + "/../" + name};
}

bool AsBoundUser(const std::function<bool()>& body) {
  // Only root switches to nobody first; any other user runs body as it is.
  return InChildProcess([&body] { return (geteuid() != 0 || BecomeNobody()) && body(); });
}

unsigned long EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // Once reaped, the child's id names no running process until the system hands it out again.
  return static_cast<unsigned long>(child);
}

void ChooseTestDisplay() {
  // Widget tests never need a display, also when the build lists them.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // A platform already set in the environment is kept.
  if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace imbrix::test
