#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace imbrix {

// Which files of a source tree a run takes, by patterns on their path relative to the source
// folder, written as rsync's are: "*" any run of characters but "/", "**" any run at all, "?"
// one character but "/", "[a-z]" and "[!a-z]" one of a set. A pattern that starts with "/"
// matches from the source folder; one that holds "/" elsewhere or "**" matches the whole path
// or any end of it after a "/"; any other matches the last level. A pattern that ends in "/"
// matches folders only. Paths use "/" between levels here, whatever the system's separator.
struct PathFilter {
  std::vector<std::string> Include;  // when any: a file must match one of them
  std::vector<std::string>
      Exclude;  // a file or folder that matches one is left out, with all below

  bool Empty() const { return Include.empty() && Exclude.empty(); }
  // Whether a folder is entered: it matches no exclude pattern. Includes apply to files only.
  bool TakesFolder(std::string_view relativePath) const;
  bool TakesFile(std::string_view relativePath) const;
};

// One pattern against one relative path, as PathFilter reads it. Costs at most the pattern's
// length times the path's, whatever the pattern and however deep the path: a pattern that may
// match any end of the path is matched from every start in the same pass.
bool PatternMatches(std::string_view pattern, std::string_view relativePath, bool isFolder);

}  // namespace imbrix
