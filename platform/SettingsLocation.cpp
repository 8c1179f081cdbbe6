#include "platform/SettingsLocation.h"

#include "platform/FileStream.h"

namespace imbrix {

std::string ChooseSettingsFile(const std::string& besidePath, bool besideExists,
                               bool folderWritable, const std::string& configHome,
                               const std::string& home) {
  if (besideExists || folderWritable) return besidePath;
  const std::string base = !configHome.empty() && configHome.front() == kPathSeparator
                               ? configHome
                               : home + kPathSeparator + ".config";
  return base + kPathSeparator + "imbrix" + kPathSeparator + "imbrix.ini";
}

}  // namespace imbrix
