/*
 * Prepares the console on Linux: standard streams that stay open, ignored broken pipes, a stop
 * flag set by interrupt, terminate and hangup, and terminal queries.
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace imbrix {
namespace {

std::atomic<bool>* stopFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

}  // namespace

void KeepStandardStreamsOpen() {
  // open returns the lowest free number, and the loop rises from 0, so a closed descriptor is
  // refilled by the /dev/null opened for it.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
      open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // the lowest free number: fd
}

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareConsole() {
  // A write to a closed pipe then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int) {
  *stopFlag = true;
  for (const int stop : kStopSignals) signal(stop, SIG_DFL);
}
}  // namespace

void StopOnRequest(std::atomic<bool>& stop) {
  // Set before the handler is installed, since the handler writes through it.
  stopFlag = &stop;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::string ClearLineText(std::size_t) {
  return "\r\033[K";
}

}  // namespace imbrix
