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

void Run(const std::string& command) {
  // cmd.exe drops the first and the last quote of a command line that starts with one. -1: the
  // shell did not start at all, which wine under load was seen to do now and then.
  int status = -1;
  for (int attempt = 0; attempt < 3 && status == -1; ++attempt)
    status = std::system(("\"" + command + "\"").c_str());
  ASSERT_EQ(status, 0) << command;
}

int RunProgram(const std::string& program, const std::string& arguments) {
  return std::system(("\"" + Quote(program) + " " + arguments + " <NUL >NUL 2>&1\"").c_str());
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
