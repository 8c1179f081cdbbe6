/*
 * Collects the JPEG file names of one folder, using a test on the name and a test on the entry's
 * type.
 */
#include "engine/FolderScan.h"

#include "platform/Folders.h"

namespace imbrix {

bool IsJpegName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto jpg = upper.find("JPG");
  const auto jpeg = upper.find("JPEG");
  // Only the first occurrence counts: "x.jpg" passes with JPG at index 2, but "JPGJPG" fails
  // because its first JPG is at index 0.
  return (jpg != std::string::npos && jpg >= 1) || (jpeg != std::string::npos && jpeg >= 1);
}

void ScanSourceFolder(const std::string& folderText, FileNameList& list,
                      const std::function<void(int count)>& onTaken) {
  list.clear();
  FolderListing folder(folderText);
  int count = 0;
  while (folder.Next()) {
    const std::string& name = folder.Name();
    if (name.front() == '.' || !IsJpegName(name) || !folder.IsFile()) continue;
    list.push_back(name);
    if (onTaken) onTaken(++count);
  }
}

}  // namespace imbrix
