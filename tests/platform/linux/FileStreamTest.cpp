// File streams on Linux: FIFOs, permissions and owners, links, and rights as an unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "tests/platform/StreamHelpers.h"
#include "tests/support/Fixtures.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

using test::Bytes;
using test::Names;
using test::TempDir;
using test::WriteAndClose;
namespace fs = std::filesystem;

TEST(FileStream, OpenRefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.jpg");
  fs::create_symlink("/dev/zero", dir / "zero.jpg");
  fs::create_symlink(dir / "missing.jpg", dir / "dangling.jpg");
  // A FIFO, a folder, a link to a device, a dangling link and an absent name all throw IoFailure
  // when opened.
  for (const char* name : {"fifo.jpg", "folder.jpg", "zero.jpg", "dangling.jpg", "absent.jpg"})
    EXPECT_THROW(FileStream::OpenRead(dir / name), IoFailure) << name;
}

TEST(FileStream, ReplacingKeepsThePermissionsAndFollowsALink) {
  TempDir dir;
  test::WriteBytes(dir / "photo.jpg", Bytes("original"));
  // An unusual mode, so finding it again after the replacement shows it was carried over.
  fs::permissions(dir / "photo.jpg", fs::perms(0640));
  fs::create_symlink(dir / "photo.jpg", dir / "link.jpg");
  // Create through a link: the link stays a link and the file it names receives the new content.
  auto stream = FileStream::Create(dir / "link.jpg");
  stream->Write(Bytes("new").data(), 3);
  stream->Close();
  EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
  EXPECT_EQ(test::ReadBytes(dir / "photo.jpg"), Bytes("new"));
  EXPECT_EQ(fs::status(dir / "photo.jpg").permissions(), fs::perms(0640));
}

// Root may give a file away, so its replacement keeps the photo's owner; a user may not, and
// says so.
TEST(FileStream, ReplacingKeepsTheOwnerOrSaysItCannot) {
  // Giving a file to another user with chown needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  TempDir dir;
  // The folder is open to all, so the unprivileged child below can create its file there.
  fs::permissions(dir.Path(), fs::perms(0777));
  const auto replace = [&dir](const char* name) {
    auto stream = FileStream::Create(dir / name);
    stream->Write(Bytes("new").data(), 3);
    stream->Close();
    return stream->OwnerKept();
  };
  test::WriteBytes(dir / "user.jpg", Bytes("original"));
  // chown takes any number, so user and group 1000 need not exist on the system.
  ASSERT_EQ(chown((dir / "user.jpg").c_str(), 1000, 1000), 0);
  fs::permissions(dir / "user.jpg", fs::perms(0640));
  // As root the replacement gets the photo's owner and group back, and OwnerKept reports it.
  EXPECT_TRUE(replace("user.jpg"));
  struct stat info {};
  ASSERT_EQ(stat((dir / "user.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1000u);
  EXPECT_EQ(info.st_gid, 1000u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Owned by root but writable by everyone, so an unprivileged user can replace its content
  // without being able to give it back to root.
  test::WriteBytes(dir / "root.jpg", Bytes("original"));
  fs::permissions(dir / "root.jpg", fs::perms(0666));
  EXPECT_TRUE(
      test::InChildProcess([&replace] { return test::BecomeNobody() && !replace("root.jpg"); }));
  // The content was still replaced, though the owner could not be kept.
  EXPECT_EQ(test::ReadBytes(dir / "root.jpg"), Bytes("new"));
}

// Root ignores permission bits, so the check runs as an unprivileged user in a child process.
TEST(FileStream, CreateFailsForAReadOnlyFileAndFolderAsAUser) {
  TempDir dir;
  // 0755 lets the unprivileged user reach into the folder without writing to it.
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::create_directory(dir / "ro");
  test::WriteBytes(dir / "ro/a.jpg", Bytes("x"));
  test::WriteBytes(dir / "rofile.jpg", Bytes("x"));
  // Read and enter only: no entry may be added, removed or renamed inside.
  fs::permissions(dir / "ro", fs::perms(0555));
  fs::permissions(dir / "rofile.jpg", fs::perms(0444));
  if (geteuid() == 0) {
    EXPECT_TRUE(test::InChildProcess([&dir] {
      if (!test::BecomeNobody()) return false;
      int failures = 0;
      // An existing file in a read-only folder, a new one there, and a read-only file in a
      // writable folder: all three must fail at Create, before any write.
      for (const char* name : {"ro/a.jpg", "ro/new.jpg", "rofile.jpg"}) {
        try {
          FileStream::Create(dir / name);
        } catch (const IoFailure&) {
          ++failures;
        }
      }
      return failures == 3;
    }));
  } else {
    for (const char* name : {"ro/a.jpg", "ro/new.jpg", "rofile.jpg"})
      EXPECT_THROW(FileStream::Create(dir / name), IoFailure) << name;
  }
  // The failed Create leaves the read-only file's content untouched.
  EXPECT_EQ(test::ReadBytes(dir / "rofile.jpg"), Bytes("x"));
}

// A target that is a link to a photo elsewhere: the link gives way, the photo stays.
TEST(FileStream, ReplaceEntryReplacesALinkNotWhatItNames) {
  TempDir dir;
  fs::create_directories(dir / "s");
  fs::create_directories(dir / "t");
  test::WriteBytes(dir / "s/a.jpg", Bytes("original photo"));
  // The link is relative, so it resolves from t to the photo in s.
  fs::create_symlink("../s/a.jpg", dir / "t/a.jpg");
  // ReplaceEntry puts a regular file where the link was instead of writing through it.
  WriteAndClose(*FileStream::Create(dir / "t/a.jpg", Placement::ReplaceEntry), "small copy");
  EXPECT_EQ(test::ReadText(dir / "s/a.jpg"), "original photo");
  EXPECT_FALSE(fs::is_symlink(dir / "t/a.jpg"));
  EXPECT_EQ(test::ReadText(dir / "t/a.jpg"), "small copy");
}

TEST(FileStream, NewEntryOnlyTakesADanglingLinkForSomethingInTheWay) {
  TempDir dir;
  // A link to nothing: its target does not exist, yet NewEntryOnly counts the link itself as
  // occupying the name.
  fs::create_symlink("nowhere", dir / "c.jpg");
  EXPECT_THROW(WriteAndClose(*FileStream::Create(dir / "c.jpg", Placement::NewEntryOnly), "x"),
               TargetExists)
      << "a dangling link is something in the way too";
}

}  // namespace
}  // namespace imbrix
