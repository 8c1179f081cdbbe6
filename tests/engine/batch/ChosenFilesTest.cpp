#include <gtest/gtest.h>

#include <filesystem>

#include "engine/batch/ChosenFiles.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// Paths written with "/" here; the system's separator in what comes back.
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kPathSeparator;
  return path;
}

TEST(ChooseFiles, TheDeepestFolderThatHoldsThemAllAndEachPathBelowIt) {
  const std::string root = kPathSeparator == '/' ? "" : "C:";
  struct Case {
    std::vector<std::string> paths;
    std::string folder;
    FileNameList names;
  } cases[] = {
      {{"/p/a.jpg", "/p/b c.jpg", "/p/é.jpg"}, "/p", {"a.jpg", "b c.jpg", "é.jpg"}},
      {{"/p/2024/a.jpg", "/p/2025/may/b.jpg"}, "/p", {"2024/a.jpg", "2025/may/b.jpg"}},
      {{"/p/x/a.jpg", "/p/x/a.jpg", "/p//x/./b.jpg"}, "/p/x", {"a.jpg", "b.jpg"}},
      {{"/p/x/a.jpg", "/p/xy/b.jpg"}, "/p", {"x/a.jpg", "xy/b.jpg"}},  // levels, not letters
      {{"/a.jpg", "/q/b.jpg"}, "/", {"a.jpg", "q/b.jpg"}},
      {{"/p/x/"}, "", {}},  // a folder is no file
      {{}, "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& path : c.paths) paths.push_back(root + path);
    const ChosenFiles chosen = ChooseFiles(paths);
    EXPECT_EQ(chosen.Folder, c.folder.empty() ? "" : Native(root + c.folder)) << c.paths.size();
    FileNameList names;
    for (const std::string& name : c.names) names.push_back(Native(name));
    EXPECT_EQ(chosen.Names, names) << c.folder;
  }
}

// Chosen photos are taken as a list is: the run's name rule and patterns hold, hidden levels
// and the results' folder stay out.
TEST(ChosenList, TakesWhatTheRunWouldTake) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "web");
  fs::create_directories(dir / ".cache");
  std::vector<std::string> paths;
  for (const char* name : {"a.jpg", "notes.txt", "web/a.jpg", ".cache/c.jpg", "b.jpg"}) {
    test::WriteBytes(dir / name, std::vector<std::uint8_t>{1});
    paths.push_back(Native(dir / name));
  }
  const ChosenFiles chosen = ChooseFiles(paths);
  ScanOptions options;
  options.SkipFolders = {dir / "web"};
  EXPECT_EQ(ChosenList(chosen, options), (FileNameList{"a.jpg", "b.jpg"}));
  options.Filter.Include = {"b*"};
  EXPECT_EQ(ChosenList(chosen, options), (FileNameList{"b.jpg"}));
}

}  // namespace
}  // namespace imbrix
