#include "platform/SettingsLocation.h"

#include "platform/FileStream.h"

namespace imbrix {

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
