#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <climits>

namespace imbrix {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

std::string SettingsFilePath(const std::string& executablePath) {
  const std::string extension = ".exe";
  const bool windowsName = executablePath.size() > extension.size() &&
                           executablePath.compare(executablePath.size() - extension.size(),
                                                  extension.size(), extension) == 0;
  if (windowsName) return executablePath.substr(0, executablePath.size() - 3) + "ini";
  return executablePath + ".ini";
}

}  // namespace imbrix
