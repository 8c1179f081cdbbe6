#include "engine/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileStream.h"

namespace imbrix {
namespace {

bool IsTakenEntry(int folder, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  if (fstatat(folder, entry.d_name, &info, 0) == 0) return S_ISREG(info.st_mode);
  // A link that leads nowhere is listed, so that opening it is reported to the user.
  return fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool IsJpegName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto jpg = upper.find("JPG");
  const auto jpeg = upper.find("JPEG");
  return (jpg != std::string::npos && jpg >= 1) || (jpeg != std::string::npos && jpeg >= 1);
}

void ScanSourceFolder(const std::string& folderText, FileNameList& list,
                      const std::function<void(int count)>& onTaken) {
  list.clear();
  const std::string folder = folderText.empty() ? std::string(1, kPathSeparator) : folderText;
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  const int fd = dirfd(directory);
  int count = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !IsJpegName(name) || !IsTakenEntry(fd, *entry))
      continue;
    list.emplace_back(name);
    if (onTaken) onTaken(++count);
  }
  closedir(directory);
}

}  // namespace imbrix
