#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace imbrix {

// File names without folder, as the folder enumeration gives them: byte strings, case kept.
using FileNameList = std::vector<std::string>;

// The name rule: "JPG" or "JPEG" occurs first at the second character or later of the name's
// upper-cased copy (ASCII letters only). A substring test, not an extension test.
bool IsJpegName(std::string_view name);

// Empties list and fills it with the JPEG names of the folder, in enumeration order; onTaken
// hears the running count after each name. An empty folder text stands for the root folder.
// Names beginning with "." are skipped, and so is every entry that is not a regular file or a
// link to one (folders, FIFOs, sockets, devices): opening those could block or never end. A
// dangling link is kept, so that opening it reports the problem. A folder that cannot be read
// gives an empty list.
void ScanSourceFolder(const std::string& folderText, FileNameList& list,
                      const std::function<void(int count)>& onTaken = {});

}  // namespace imbrix
