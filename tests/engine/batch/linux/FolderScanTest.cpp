// The folder scan on Linux: what is not a regular file, links, and the root folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/batch/FolderScan.h"
#include "tests/support/Fixtures.h"
#include "tests/support/System.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// FIFOs, devices and folders are no files, even behind a link; a link to a file is one, and a
// link that leads nowhere is kept so that opening it reports the problem.
TEST(ScanSourceFolder, TakesLinksToFilesAndNothingElseThatIsNotAFile) {
  TempDir dir;
  test::WriteBytes(dir / "IMG_0001.JPG", {0xFF, 0xD8});
  fs::create_directory(dir / "Album.jpg");
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(dir / "Album.jpg", dir / "folderlink.jpg");
  fs::create_symlink("/dev/null", dir / "device.jpg");
  fs::create_symlink(dir / "IMG_0001.JPG", dir / "filelink.jpg");
  fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
  fs::create_symlink("loop.jpg", dir / "loop.jpg");
  FileNameList list;
  ScanSourceFolder(dir.Path(), list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (FileNameList{"IMG_0001.JPG", "dangling.jpg", "filelink.jpg", "loop.jpg"}));
}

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

// Links to folders: left out unless followed; followed, a folder is taken once and a link back
// into its own path ends nowhere.
TEST(ScanSource, LinksToFoldersAndLoops) {
  TempDir dir;
  fs::create_directories(dir / "in/a/deep");
  fs::create_directories(dir / "elsewhere");
  test::WriteBytes(dir / "in/a/deep/p.jpg", {'x'});
  test::WriteBytes(dir / "elsewhere/q.jpg", {'x'});
  fs::create_directory_symlink(dir / "elsewhere", dir / "in/b-out");
  fs::create_directory_symlink("../..", dir / "in/a/deep/up");  // back to in/
  fs::create_directory_symlink("deep", dir / "in/a/z-again");   // a/deep by a second path
  fs::create_directory_symlink(dir / "gone", dir / "in/dangling.jpg");

  const struct {
    bool follow;
    FileNameList taken;
    std::vector<std::pair<FolderNote::Kind, std::string>> notes;
  } cases[] = {
      {false,
       {"dangling.jpg", "a/deep/p.jpg"},
       {{FolderNote::LinkNotFollowed, "a/z-again"},
        {FolderNote::LinkNotFollowed, "a/deep/up"},
        {FolderNote::LinkNotFollowed, "b-out"}}},
      {true,
       {"dangling.jpg", "a/deep/p.jpg", "b-out/q.jpg"},
       {{FolderNote::Loop, "a/deep/up"}, {FolderNote::TakenAlready, "a/z-again"}}},
  };
  for (const auto& c : cases) {
    ScanOptions options;
    options.Recursive = true;
    options.FollowLinks = c.follow;
    FileNameList list;
    std::vector<FolderNote> notes;
    ScanSource(dir / "in", options, list, notes);
    EXPECT_EQ(list, c.taken);
    std::vector<std::pair<FolderNote::Kind, std::string>> told;
    for (const FolderNote& note : notes) told.emplace_back(note.What, note.Folder);
    std::sort(told.begin(), told.end());
    auto expected = c.notes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected) << "follow " << c.follow;
  }
}

TEST(ScanSource, AnUnreadableFolderIsANoteAndTheScanGoesOn) {
  TempDir dir;
  fs::create_directories(dir / "in/closed");
  fs::create_directories(dir / "in/open");
  test::WriteBytes(dir / "in/closed/p.jpg", {'x'});
  test::WriteBytes(dir / "in/open/q.jpg", {'x'});
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::permissions(dir / "in", fs::perms(0755));
  fs::permissions(dir / "in/open", fs::perms(0755));
  fs::permissions(dir / "in/closed", fs::perms(0));
  EXPECT_TRUE(test::AsBoundUser([&dir] {
    ScanOptions options;
    options.Recursive = true;
    FileNameList list;
    std::vector<FolderNote> notes;
    ScanSource(dir / "in", options, list, notes);
    return list == FileNameList{"open/q.jpg"} && notes.size() == 1 &&
           notes[0].What == FolderNote::Unreadable && notes[0].Folder == "closed" &&
           notes[0].Reason == std::strerror(EACCES);
  }));
  fs::permissions(dir / "in/closed", fs::perms(0755));
}

}  // namespace
}  // namespace imbrix
