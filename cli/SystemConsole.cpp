/*
 * Adapts the command-line front end to the platform: the command-line words without the program's
 * name, a UTF-8 console with escape sequences where Windows allows them, terminal tests, and a
 * stop flag that Ctrl+C, a console close or a termination signal sets. StopOnRequest must run
 * before any such request arrives, because the handlers write through the pointer it stores. A
 * first request only sets the flag; a second gets the system's default action, which ends the
 * process.
 */
#include "cli/SystemConsole.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include "platform/win32/WidePath.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace imbrix {
namespace {

std::atomic<bool>* stopFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

}  // namespace

#ifdef _WIN32

std::vector<std::string> CommandLineWords(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  // Word 0 is the program's name. The rest are converted from UTF-16, so argc and argv are not
  // used here.
  for (int i = 1; i < count; ++i) result.push_back(Narrow(words[i]));
  LocalFree(words);
  return result;
}

namespace {
bool escapes = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  // exchange returns the old value. It is false on the first request, which is handled here and
  // leaves the run to stop itself.
  if (stopFlag->exchange(true)) return FALSE;  // the second request: the default, an exit
  return TRUE;
}
}  // namespace

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  escapes = GetConsoleMode(error, &mode) &&
            SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void StopOnRequest(std::atomic<bool>& stop) {
  stopFlag = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A console, not merely a character device: _isatty also says yes to NUL.
bool IsTerminal(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::string ClearLineText(std::size_t length) {
  if (escapes) return "\r\033[K";
  return "\r" + std::string(length, ' ') + "\r";  // an old console: blanks do the same
}

#else

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareConsole() {}

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int) {
  *stopFlag = true;
  // The three signals go back to their default actions, so a second SIGINT, SIGTERM or SIGHUP ends
  // the process at once.
  for (const int stop : kStopSignals) signal(stop, SIG_DFL);
}
}  // namespace

void StopOnRequest(std::atomic<bool>& stop) {
  stopFlag = &stop;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

std::string ClearLineText(std::size_t) {
  return "\r\033[K";
}

#endif

}  // namespace imbrix
