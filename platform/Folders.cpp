#include "platform/Folders.h"

namespace imbrix {

void CreateTargetPath(const std::string& path) {
  std::string prefix;
  for (const char c : path) {
    if (IsPathSeparator(c)) CreateFolder(prefix);
    prefix += c;
  }
  CreateFolder(prefix);
}

}  // namespace imbrix
