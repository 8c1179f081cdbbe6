#include "platform/SettingsLocation.h"

#include "platform/ExecutablePath.h"

namespace imbrix {

// A portable program: the settings travel with the executable, as the window was designed.
std::string SettingsFileFor(const std::string& executablePath) {
  return SettingsFilePath(executablePath);
}

}  // namespace imbrix
