#include "tests/support/System.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Fixtures.h"

namespace imbrix::test {

int ThreadPriority() {
  return GetThreadPriority(GetCurrentThread());
}
const int kIdleThreadPriority = THREAD_PRIORITY_IDLE;

// Windows names hold no double quotes.
std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

namespace {

// A command line as CreateProcessW takes it.
std::wstring Wide(const std::string& command) {
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(
                        CP_UTF8, 0, command.data(), static_cast<int>(command.size()), nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, command.data(), static_cast<int>(command.size()), wide.data(),
                      static_cast<int>(wide.size()));
  return wide;
}

}  // namespace

// Straight through CreateProcessW, without cmd.exe in between: under wine a shell that
// sometimes did not start, or did not find the program, failed one fixture in a thousand.
void Run(const std::string& line) {
  // The program's path as CreateProcessW looks it up: with backslashes.
  std::string command = line;
  for (std::size_t i = 0; i < command.size() && command[i] != ' '; ++i)
    if (command[i] == '/') command[i] = '\\';
  std::wstring wide = Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt)
    started = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &child) != 0;
  ASSERT_TRUE(started) << command << ": error " << GetLastError();
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  ASSERT_EQ(status, 0u) << command;
}

int RunProgram(const std::string& program, const std::string& arguments) {
  // cmd.exe drops the first and the last quote of a command line that starts with one.
  std::string command = "\"";
  command.append(Quote(program)).append(" ").append(arguments).append(" <NUL >NUL 2>&1\"");
  return std::system(command.c_str());
}

RunningProgram::RunningProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::string command = Quote(program);
  for (char& c : command)
    if (c == '/') c = '\\';
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  std::wstring wide = Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &child)) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
    return;
  }
  CloseHandle(child.hThread);
  process_ = reinterpret_cast<long long>(child.hProcess);
}

RunningProgram::~RunningProgram() {
  Kill();
  if (process_ != -1) CloseHandle(reinterpret_cast<HANDLE>(process_));
}

bool RunningProgram::Ended(int& status) {
  if (!ended_ && process_ != -1 &&
      WaitForSingleObject(reinterpret_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0) {
    DWORD code = 1;
    GetExitCodeProcess(reinterpret_cast<HANDLE>(process_), &code);
    ended_ = true;
    status_ = static_cast<int>(code);
  }
  status = status_;
  return ended_;
}

bool RunningProgram::Kill() {
  int status = 0;
  if (process_ == -1 || Ended(status)) return false;
  TerminateProcess(reinterpret_cast<HANDLE>(process_), 137);
  WaitForSingleObject(reinterpret_cast<HANDLE>(process_), INFINITE);
  ended_ = true;
  status_ = -1;
  return true;
}

std::string PathForTools(const std::string& path) {
  static int counter = 0;
  return (Utf8Path(path).parent_path() / ("cjpeg-" + std::to_string(++counter) + ".jpg")).string();
}

std::vector<std::string> MakeOtherThanFiles(const std::string&, const std::string& extension) {
  return {"NUL" + extension};  // a device in every folder
}

std::vector<std::string> OddJpegNames() {
  return {"caf\xC3\xA9-\xE6\x97\xA5.jpg", "two words.jpg", "-dash.jpg"};
}

std::string MarkupJpegName() {
  return "IMG &lt;b&gt; & big 0001.jpg";  // no < or > in names here
}

std::vector<std::string> SameFolderSpellings(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::string upper = path.substr(0, path.size() - name.size());
  for (const char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {path + "/", path + "\\.", upper, path + "/../" + name};
}

bool AsBoundUser(const std::function<bool()>& body) {
  return body();
}

unsigned long EndedProcessId() {
  wchar_t command[] = L"cmd.exe /c exit 0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &child))
    return 0;
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);  // the id is free from here on
  return child.dwProcessId;
}

// Widgets draw with the system's own platform and fonts (under wine: on an X display).
void ChooseTestDisplay() {}

}  // namespace imbrix::test
