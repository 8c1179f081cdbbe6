#pragma once

#include <string>
#include <vector>

#include "engine/batch/FolderScan.h"

namespace imbrix {

// Photos a user chose one by one (a file manager's "Open with", a drop): the folder that holds
// them all, which becomes the source, and their paths below it, which become the run's list.
struct ChosenFiles {
  std::string Folder;
  FileNameList Names;  // in the order chosen, repeats left out; "2024/a.jpg" below Folder
};

// The deepest folder that holds every one of paths (absolute, as the system spells them;
// "/" and the system's separator both divide levels on Windows), and each path below it.
// Empty when there are none, or when no folder holds them all (two drives).
ChosenFiles ChooseFiles(const std::vector<std::string>& paths);

// The list of chosen as a run takes it: what a scan with options would take of it
// (ListedFiles), so that the names, formats and patterns of the run hold for chosen photos too.
FileNameList ChosenList(const ChosenFiles& chosen, const ScanOptions& options);

}  // namespace imbrix
