#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
  for (const auto& c : cases) EXPECT_EQ(IsJpegName(c.name), c.taken) << c.name;
}

void Touch(const std::string& path) {
  test::WriteBytes(path, {0xFF, 0xD8});
}

// A name as the folder listing gives it: bytes here, UTF-8 on Windows.
std::string NameOf(const fs::directory_entry& entry) {
  const std::u8string name = entry.path().filename().u8string();
  return std::string(name.begin(), name.end());
}

TEST(ScanSourceFolder, TakesRegularJpegNamesOnlyInEnumerationOrder) {
  TempDir dir;
#ifdef _WIN32
  // No links, FIFOs or control characters here; a name outside every ANSI code page instead.
  for (const char* name : {"IMG_0001.JPG", "Holiday.Jpg", "photo.jpeg", "JPG0001.JPG",
                           "JPEG0001.JPG", "JPEG01.JPEG", "notes.jpg.txt", "jpg_list.txt",
                           ".hidden.jpg", "caf\xC3\xA9-\xE6\x97\xA5.jpg", "-dash.jpg"})
    Touch(dir / name);
  fs::create_directory(dir / "Album.jpg");
  const std::vector<std::string> expected = {"-dash.jpg",
                                             "Holiday.Jpg",
                                             "IMG_0001.JPG",
                                             "JPEG0001.JPG",
                                             "caf\xC3\xA9-\xE6\x97\xA5.jpg",
                                             "notes.jpg.txt",
                                             "photo.jpeg"};
#else
  for (const char* name : {"IMG_0001.JPG", "Holiday.Jpg", "photo.jpeg", "JPG0001.JPG",
                           "JPEG0001.JPG", "JPEG01.JPEG", "notes.jpg.txt", "jpg_list.txt",
                           ".hidden.jpg", "caf\xE9.jpg", "line\nbreak.jpg", "-dash.jpg"})
    Touch(dir / name);
  fs::create_directory(dir / "Album.jpg");
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(dir / "Album.jpg", dir / "folderlink.jpg");
  fs::create_symlink("/dev/null", dir / "device.jpg");
  fs::create_symlink(dir / "IMG_0001.JPG", dir / "filelink.jpg");
  fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
  fs::create_symlink("loop.jpg", dir / "loop.jpg");
  const std::vector<std::string> expected = {"-dash.jpg",     "Holiday.Jpg",     "IMG_0001.JPG",
                                             "JPEG0001.JPG",  "caf\xE9.jpg",     "dangling.jpg",
                                             "filelink.jpg",  "line\nbreak.jpg", "loop.jpg",
                                             "notes.jpg.txt", "photo.jpeg"};
#endif

  FileNameList list = {"stale entry"};
  std::vector<int> counts;
  ScanSourceFolder(dir.Path(), list, [&counts](int count) { counts.push_back(count); });

  std::vector<std::string> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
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
  ScanSourceFolder(dir / "a.jpg", list);  // a file, not a folder
  EXPECT_TRUE(list.empty());
}

#ifndef _WIN32
// The root folder of a child process that is confined to a folder holding one JPEG name.
TEST(ScanSourceFolder, EmptyTextScansTheRootFolder) {
  TempDir dir;
  test::WriteBytes(dir / "at-root.jpg", {'x'});
  test::WriteBytes(dir / "notes.txt", {'x'});
  EXPECT_TRUE(test::InChildProcess([&dir] {
    if (geteuid() != 0 && unshare(CLONE_NEWUSER) != 0) return false;
    if (chroot(dir.Path().c_str()) != 0 || chdir("/") != 0) return false;
    FileNameList list;
    ScanSourceFolder("", list);
    return list == FileNameList{"at-root.jpg"};
  }));
}
#endif

}  // namespace
}  // namespace imbrix
