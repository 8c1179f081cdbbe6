#include "platform/Console.h"

#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include "platform/win32/WidePath.h"

namespace imbrix {
namespace {

std::atomic<bool>* stopFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

}  // namespace

// Our files are HANDLEs from CreateFileW: they never take a C runtime descriptor's number.
void KeepStandardStreamsOpen() {}

std::vector<std::string> CommandLineWords(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i) result.push_back(Narrow(words[i]));
  LocalFree(words);
  return result;
}

namespace {
bool escapes = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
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

int TerminalColumns(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string ClearLineText(std::size_t length) {
  if (escapes) return "\r\033[K";
  std::string blanks(length + 2, ' ');  // an old console: blanks do the same
  blanks.front() = blanks.back() = '\r';
  return blanks;
}

}  // namespace imbrix
