#include "platform/SettingsLocation.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/ExecutablePath.h"
#include "platform/Folders.h"

namespace imbrix {

std::string SettingsFileFor(const std::string& executablePath) {
  const std::string beside = SettingsFilePath(executablePath);
  const auto slash = executablePath.rfind(kPathSeparator);
  const std::string folder =
      slash == std::string::npos ? "." : executablePath.substr(0, slash == 0 ? 1 : slash);
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  return ChooseSettingsFile(beside, access(beside.c_str(), F_OK) == 0,
                            access(folder.c_str(), W_OK) == 0, configHome ? configHome : "",
                            home ? home : "");
}

}  // namespace imbrix
