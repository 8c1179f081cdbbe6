#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileStream, ReadsAWholeFile) {
  TempDir dir;
  std::vector<std::uint8_t> content(300000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  test::WriteBytes(dir / "a.jpg", content);
  const Buffer read = FileStream::OpenRead(dir / "a.jpg")->ReadAll(1 << 20);
  EXPECT_EQ(std::vector<std::uint8_t>(read.Data(), read.Data() + read.Size()), content);
  EXPECT_THROW(FileStream::OpenRead(dir / "a.jpg")->ReadAll(1000), Failure);
}

#ifndef _WIN32
TEST(FileStream, OpenRefusesWhatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.jpg");
  fs::create_symlink("/dev/zero", dir / "zero.jpg");
  fs::create_symlink(dir / "missing.jpg", dir / "dangling.jpg");
  for (const char* name : {"fifo.jpg", "folder.jpg", "zero.jpg", "dangling.jpg", "absent.jpg"})
    EXPECT_THROW(FileStream::OpenRead(dir / name), IoFailure) << name;
}
#endif

TEST(FileStream, CreateWritesANewFileOnlyWhenClosed) {
  TempDir dir;
  auto stream = FileStream::Create(dir / "new.jpg");
  stream->Write(Bytes("result").data(), 6);
  EXPECT_FALSE(fs::exists(dir / "new.jpg"));
  stream->Close();
  EXPECT_EQ(test::ReadBytes(dir / "new.jpg"), Bytes("result"));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new.jpg"});
}

TEST(FileStream, AnUnfinishedReplacementLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  test::WriteBytes(dir / "photo.jpg", Bytes("original"));
  {
    auto stream = FileStream::Create(dir / "photo.jpg");
    stream->Write(Bytes("half").data(), 4);
  }  // dropped without Close, as after a failed compression
  EXPECT_EQ(test::ReadBytes(dir / "photo.jpg"), Bytes("original"));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

#ifndef _WIN32
TEST(FileStream, ReplacingKeepsThePermissionsAndFollowsALink) {
  TempDir dir;
  test::WriteBytes(dir / "photo.jpg", Bytes("original"));
  fs::permissions(dir / "photo.jpg", fs::perms(0640));
  fs::create_symlink(dir / "photo.jpg", dir / "link.jpg");
  auto stream = FileStream::Create(dir / "link.jpg");
  stream->Write(Bytes("new").data(), 3);
  stream->Close();
  EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
  EXPECT_EQ(test::ReadBytes(dir / "photo.jpg"), Bytes("new"));
  EXPECT_EQ(fs::status(dir / "photo.jpg").permissions(), fs::perms(0640));
}
#endif

TEST(FileStream, CreateFailsInAMissingFolderAndOverAFolder) {
  TempDir dir;
  EXPECT_THROW(FileStream::Create(dir / "missing/a.jpg"), IoFailure);
  fs::create_directory(dir / "folder.jpg");
  EXPECT_THROW(FileStream::Create(dir / "folder.jpg"), IoFailure);
  EXPECT_TRUE(FileExists(dir / "missing") == false && FileExists(dir / "folder.jpg") == false);
}

#ifndef _WIN32
// Root ignores permission bits, so the check runs as an unprivileged user in a child process.
TEST(FileStream, CreateFailsForAReadOnlyFileAndFolderAsAUser) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::create_directory(dir / "ro");
  test::WriteBytes(dir / "ro/a.jpg", Bytes("x"));
  test::WriteBytes(dir / "rofile.jpg", Bytes("x"));
  fs::permissions(dir / "ro", fs::perms(0555));
  fs::permissions(dir / "rofile.jpg", fs::perms(0444));
  if (geteuid() == 0) {
    EXPECT_TRUE(test::InChildProcess([&dir] {
      if (!test::BecomeNobody()) return false;
      int failures = 0;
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
  EXPECT_EQ(test::ReadBytes(dir / "rofile.jpg"), Bytes("x"));
}
#endif

}  // namespace
}  // namespace imbrix

namespace imbrix {
namespace {

void WriteAndClose(FileStream& stream, const std::string& text) {
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  stream.Close();
}

#ifndef _WIN32
// A target that is a link to a photo elsewhere: the link gives way, the photo stays.
TEST(FileStream, ReplaceEntryReplacesALinkNotWhatItNames) {
  TempDir dir;
  fs::create_directories(dir / "s");
  fs::create_directories(dir / "t");
  test::WriteBytes(dir / "s/a.jpg", Bytes("original photo"));
  fs::create_symlink("../s/a.jpg", dir / "t/a.jpg");
  WriteAndClose(*FileStream::Create(dir / "t/a.jpg", Placement::ReplaceEntry), "small copy");
  EXPECT_EQ(test::ReadText(dir / "s/a.jpg"), "original photo");
  EXPECT_FALSE(fs::is_symlink(dir / "t/a.jpg"));
  EXPECT_EQ(test::ReadText(dir / "t/a.jpg"), "small copy");
}
#endif

// A file that appears between the look and the write (a second run into the same folder) is
// not overwritten by a target that was to be new.
TEST(FileStream, NewEntryOnlyLeavesAFileThatAppeared) {
  TempDir dir;
  auto stream = FileStream::Create(dir / "a.jpg", Placement::NewEntryOnly);
  test::WriteBytes(dir / "a.jpg", Bytes("the other run's"));
  EXPECT_THROW(WriteAndClose(*stream, "ours"), TargetExists);
  EXPECT_EQ(test::ReadText(dir / "a.jpg"), "the other run's");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"a.jpg"}) << "no temporary file left";
  WriteAndClose(*FileStream::Create(dir / "b.jpg", Placement::NewEntryOnly), "new");
  EXPECT_EQ(test::ReadText(dir / "b.jpg"), "new");
#ifndef _WIN32
  fs::create_symlink("nowhere", dir / "c.jpg");
  EXPECT_THROW(WriteAndClose(*FileStream::Create(dir / "c.jpg", Placement::NewEntryOnly), "x"),
               TargetExists)
      << "a dangling link is something in the way too";
#endif
}

}  // namespace
}  // namespace imbrix
