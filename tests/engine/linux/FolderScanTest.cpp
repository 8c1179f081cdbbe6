// The folder scan on Linux: what is not a regular file, links, and the root folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/FolderScan.h"
#include "tests/support/Fixtures.h"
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

}  // namespace
}  // namespace imbrix
