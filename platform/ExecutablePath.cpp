#include "platform/ExecutablePath.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <unistd.h>

#include <climits>
#endif

namespace imbrix {

#ifdef _WIN32
std::string ExecutablePath() {
  // Wide, for names outside the ANSI code page; UTF-8 inside the program.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length),
                                            nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length), utf8.data(), bytes,
                          nullptr, nullptr);
      return utf8;
    }
    path.resize(path.size() * 2);
  }
}
#else
std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}
#endif

std::string SettingsFilePath(const std::string& executablePath) {
  const std::string extension = ".exe";
  const bool windowsName = executablePath.size() > extension.size() &&
                           executablePath.compare(executablePath.size() - extension.size(),
                                                  extension.size(), extension) == 0;
  if (windowsName) return executablePath.substr(0, executablePath.size() - 3) + "ini";
  return executablePath + ".ini";
}

}  // namespace imbrix
