#include "engine/batch/ChosenFiles.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/Folders.h"

namespace imbrix {
namespace {

// A path's levels without doubled separators and "." levels; an absolute path's first level
// is empty ("/a/b") or a drive ("C:").
std::vector<std::string> Levels(const std::string& path) {
  std::vector<std::string> levels;
  for (const std::string_view level : PathLevels(path))
    if ((!level.empty() || levels.empty()) && level != ".") levels.emplace_back(level);
  return levels;
}

bool SameLevel(const std::string& a, const std::string& b) {
  if (!kNamesIgnoreCase) return a == b;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string Joined(const std::vector<std::string>& levels, std::size_t from, std::size_t to,
                   char separator) {
  std::string path;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) path += separator;
    path += levels[i];
  }
  return path;
}

}  // namespace

ChosenFiles ChooseFiles(const std::vector<std::string>& paths) {
  ChosenFiles chosen;
  std::vector<std::vector<std::string>> all;
  for (const std::string& path : paths) {
    if (path.empty() || path.back() == '/' || IsPathSeparator(path.back())) continue;  // folders
    std::vector<std::string> levels = Levels(path);
    if (levels.size() >= 2 && !levels.back().empty()) all.push_back(std::move(levels));
  }
  if (all.empty()) return chosen;
  // The folder levels every path shares (a file's own name is never one of them).
  std::size_t common = all.front().size() - 1;
  for (const std::vector<std::string>& levels : all) {
    std::size_t shared = 0;
    while (shared < common && shared + 1 < levels.size() &&
           SameLevel(levels[shared], all.front()[shared]))
      ++shared;
    common = shared;
  }
  if (common == 0) return chosen;  // nothing shared, not even the root
  chosen.Folder = Joined(all.front(), 0, common, kPathSeparator);
  if (chosen.Folder.empty() || (chosen.Folder.size() == 2 && chosen.Folder[1] == ':'))
    chosen.Folder += kPathSeparator;  // the root of the system or of a drive
  std::set<std::string> seen;
  for (const std::vector<std::string>& levels : all) {
    std::string name = Joined(levels, common, levels.size(), kPathSeparator);
    if (seen.insert(name).second) chosen.Names.push_back(std::move(name));
  }
  return chosen;
}

FileNameList ChosenList(const ChosenFiles& chosen, const ScanOptions& options) {
  std::string text;
  for (const std::string& name : chosen.Names) text.append(name).push_back('\0');
  return ListedFiles(text, true, options, chosen.Folder);
}

}  // namespace imbrix
