#include "platform/SettingsLocation.h"

#include "platform/FileStream.h"

namespace imbrix {

std::string ChooseWindowsSettingsFile(const std::string& besidePath, bool installed,
                                      bool besideExists, bool folderWritable,
                                      const std::string& appData) {
  // A portable copy keeps its file where it is, or where it can be written; without an
  // %APPDATA% to go to, beside the program, where the window says it cannot write.
  if (appData.empty() || (!installed && (besideExists || folderWritable))) return besidePath;
  const std::size_t slash = besidePath.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? besidePath : besidePath.substr(slash + 1);
  return appData + "\\Imbrix\\" + name;
}

std::string ChooseSettingsFile(const std::string& besidePath, bool besideExists,
                               bool folderWritable, const std::string& configHome,
                               const std::string& home) {
  const auto absolute = [](const std::string& path) {
    return !path.empty() && path.front() == kPathSeparator;
  };
  // Without a home to put it in, beside the executable: the window says when it cannot write
  // there, rather than writing into a folder of the root.
  if (besideExists || folderWritable || (!absolute(configHome) && !absolute(home)))
    return besidePath;
  const std::string base = absolute(configHome) ? configHome : home + kPathSeparator + ".config";
  return base + kPathSeparator + "imbrix" + kPathSeparator + "imbrix.ini";
}

}  // namespace imbrix
