/*
 * Derives a key that names a folder however its path is spelled, and compares folders by that key.
 * It also expands a leading "~", creates a folder path level by level, and finds the level that
 * blocks creating a folder.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <optional>
#include <string>

namespace imbrix {

std::string FolderKey(const std::string& folder) {
  const std::string resolved = PathOnceCreated(folder);
  const std::optional<FolderId> id = IdentityOfFolder(resolved);
  if (!id) return resolved;  // "@" begins no full path
  // A folder with Device 5 and Index 42 gets the key "@5:42".
  std::string key(1, '@');
  key += std::to_string(id->Device);
  key += ':';
  key += std::to_string(id->Index);
  return key;
}

bool SameFolder(const std::string& a, const std::string& b) {
  return FolderKey(a) == FolderKey(b);
}

std::string ExpandHome(const std::string& path) {
  // "~" and "~/x" expand, while "~name" and "a~" come back unchanged; without a home folder the
  // path is kept as typed.
  if (path.empty() || path[0] != '~' || (path.size() > 1 && !IsPathSeparator(path[1]))) return path;
  const std::string home = HomeFolder();
  return home.empty() ? path : home + path.substr(1);
}

void CreateTargetPath(const std::string& path) {
  std::string prefix;
  for (const char c : path) {
    // Each prefix that ends just before a separator is created first, so "a/b/c" creates "a", then
    // "a/b", then "a/b/c" after the loop.
    if (IsPathSeparator(c)) CreateFolder(prefix);
    prefix += c;
  }
  CreateFolder(prefix);
}

std::string LevelThatIsNoFolder(const std::string& path) {
  std::string prefix;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      if (!prefix.empty() && FolderError(prefix) == ENOTDIR) return prefix;
    }
    if (i < path.size()) prefix += path[i];
  }
  return {};
}

}  // namespace imbrix
