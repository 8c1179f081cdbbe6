#include "platform/SettingsLocation.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/ExecutablePath.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

// A folder of installed programs: the one this build installs into, or the system's. A program
// there never writes beside itself, even for the superuser who could.
bool IsInstallFolder(const std::string& folder) {
  return folder == IMBRIX_INSTALL_BINDIR || folder.starts_with("/usr/") || folder == "/bin" ||
         folder == "/sbin";
}

}  // namespace

std::string SettingsFileFor(const std::string& executablePath) {
  const std::string beside = SettingsFilePath(executablePath);
  const auto slash = executablePath.rfind(kPathSeparator);
  const std::string folder =
      slash == std::string::npos ? "." : executablePath.substr(0, slash == 0 ? 1 : slash);
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const bool installed = IsInstallFolder(folder);
  return ChooseSettingsFile(beside, !installed && access(beside.c_str(), F_OK) == 0,
                            !installed && access(folder.c_str(), W_OK) == 0,
                            configHome ? configHome : "", home ? home : "");
}

bool SettingsAwayFromPortableCopy(const std::string&) {
  return false;  // an installed program's configuration folder is where they belong
}

}  // namespace imbrix
