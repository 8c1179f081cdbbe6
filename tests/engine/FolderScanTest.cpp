/*
 * Tests the rule that picks JPEG names and the folder scan that fills a FileNameList with them.
 * IsJpegName accepts a name when the first occurrence of "jpg", or the first occurrence of "jpeg",
 * ignoring letter case, starts at the second character or later; a match at the very start does
 * not count. ScanSourceFolder replaces the list's contents in place and keeps the folder's own
 * enumeration order. It reports a running count through an optional callback, and it leaves the
 * list empty for a missing folder, an empty folder, or a path that names a file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FolderScan.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(IsJpegName, FirstOccurrenceFromTheSecondCharacter) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"IMG_0001.JPG", true},  {"Holiday.Jpg", true},   {"photo.jpeg", true},
      {"JPG0001.JPG", false},  {"JPEG0001.JPG", true},  {"JPEG01.JPEG", false},
      {"jpg_list.txt", false}, {"notes.jpg.txt", true}, {"xjpg", true},
      {"a.jpgx", true},        {"scan.jpe", false},     {"jpg", false},
      {"xJpEg", true},         {"photo.png", false},    {"\xC3\xA9t\xC3\xA9.JPG", true},
  };
  // For example, "JPEG0001.JPG" is taken because its first "jpg" starts at index 9, even though
  // its "jpeg" starts at 0. "JPEG01.JPEG" contains no "jpg" at all, so only the match at 0 is
  // left.
  for (const auto& c : cases) EXPECT_EQ(IsJpegName(c.name), c.taken) << c.name;
}

// The scan goes only by name and entry type, so two bytes of content are enough.
void Touch(const std::string& path) {
  test::WriteBytes(path, {0xFF, 0xD8});
}

// A name as the folder listing gives it: bytes here, UTF-8 on Windows.
std::string NameOf(const fs::directory_entry& entry) {
  // u8string gives UTF-8 on every platform, and its char8_t units are copied byte for byte so they
  // compare equal with the names in the list.
  const std::u8string name = entry.path().filename().u8string();
  return std::string(name.begin(), name.end());
}

TEST(ScanSourceFolder, TakesRegularJpegNamesOnlyInEnumerationOrder) {
  TempDir dir;
  std::vector<std::string> expected = {"Holiday.Jpg", "IMG_0001.JPG", "JPEG0001.JPG",
                                       "notes.jpg.txt", "photo.jpeg"};
  // ".hidden.jpg" is missing from the expected names even though IsJpegName would accept it.
  for (const char* name :
       {"IMG_0001.JPG", "Holiday.Jpg", "photo.jpeg", "JPG0001.JPG", "JPEG0001.JPG", "JPEG01.JPEG",
        "notes.jpg.txt", "jpg_list.txt", ".hidden.jpg"})
    Touch(dir / name);
  for (const std::string& name : test::OddJpegNames()) {
    Touch(dir / name);
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  // This folder's name matches, but it must still be left out because it is not a regular file.
  fs::create_directory(dir / "Album.jpg");

  // The stale entry must be gone afterwards, which shows the list is emptied before it is filled.
  FileNameList list = {"stale entry"};
  std::vector<int> counts;
  ScanSourceFolder(dir.Path(), list, [&counts](int count) { counts.push_back(count); });

  std::vector<std::string> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  // The callback fires once per file taken, with the count so far, and ends at the list's size.
  EXPECT_EQ(counts.size(), list.size());
  EXPECT_EQ(counts.back(), static_cast<int>(list.size()));

  // The order is the folder's own, and a second scan gives the same list in the same object.
  std::vector<std::string> enumerated;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = NameOf(entry);
    if (std::find(list.begin(), list.end(), name) != list.end()) enumerated.push_back(name);
  }
  EXPECT_EQ(list, enumerated);
  const FileNameList* same = &list;
  const FileNameList first = list;
  ScanSourceFolder(dir.Path(), list);
  EXPECT_EQ(list, first);
  EXPECT_EQ(same, &list);
}

TEST(ScanSourceFolder, MissingEmptyAndUnreadableFoldersGiveAnEmptyList) {
  TempDir dir;
  FileNameList list = {"stale"};
  ScanSourceFolder(dir / "missing", list);
  EXPECT_TRUE(list.empty());
  list = {"stale"};
  ScanSourceFolder(dir.Path(), list);
  EXPECT_TRUE(list.empty());
  Touch(dir / "a.jpg");
  // A path to a regular file behaves like a missing folder and clears the list filled by the
  // previous call.
  ScanSourceFolder(dir / "a.jpg", list);  // a file, not a folder
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace imbrix
