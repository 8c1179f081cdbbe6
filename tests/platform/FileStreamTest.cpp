/*
 * Exercises the portable behaviour of file streams: reading a whole file under a size cap, and
 * writing a result that appears at its path only once Close runs, with no temporary left behind
 * when the stream is dropped or Create fails. A second namespace block adds the NewEntryOnly case,
 * where another file turns up at the target between Create and the write.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "tests/platform/StreamHelpers.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

using test::Bytes;
using test::Names;
using test::TempDir;
using test::WriteAndClose;
namespace fs = std::filesystem;

TEST(FileStream, ReadsAWholeFile) {
  TempDir dir;
  std::vector<std::uint8_t> content(300000);
  // A byte pattern rather than zeros, so a misplaced or missing chunk changes what is compared.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  test::WriteBytes(dir / "a.jpg", content);
  // ReadAll's argument caps the size read: 1 << 20 is 1048576 and takes all 300000 bytes, while
  // 1000 below is too small and throws.
  const Buffer read = FileStream::OpenRead(dir / "a.jpg")->ReadAll(1 << 20);
  EXPECT_EQ(std::vector<std::uint8_t>(read.Data(), read.Data() + read.Size()), content);
  EXPECT_THROW(FileStream::OpenRead(dir / "a.jpg")->ReadAll(1000), Failure);
}

TEST(FileStream, CreateWritesANewFileOnlyWhenClosed) {
  TempDir dir;
  auto stream = FileStream::Create(dir / "new.jpg");
  stream->Write(Bytes("result").data(), 6);
  // After Write but before Close nothing exists at the path, so no reader can see a half-written
  // result.
  EXPECT_FALSE(fs::exists(dir / "new.jpg"));
  stream->Close();
  EXPECT_EQ(test::ReadBytes(dir / "new.jpg"), Bytes("result"));
  // A single name in the folder: whatever held the bytes before Close is gone after it.
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"new.jpg"});
}

TEST(FileStream, AnUnfinishedReplacementLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  test::WriteBytes(dir / "photo.jpg", Bytes("original"));
  {
    auto stream = FileStream::Create(dir / "photo.jpg");
    stream->Write(Bytes("half").data(), 4);
  }  // dropped without Close, as after a failed compression
  // Destroying the stream without Close discards the new bytes; the original is neither truncated
  // nor replaced.
  EXPECT_EQ(test::ReadBytes(dir / "photo.jpg"), Bytes("original"));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

TEST(FileStream, CreateFailsInAMissingFolderAndOverAFolder) {
  TempDir dir;
  EXPECT_THROW(FileStream::Create(dir / "missing/a.jpg"), IoFailure);
  fs::create_directory(dir / "folder.jpg");
  EXPECT_THROW(FileStream::Create(dir / "folder.jpg"), IoFailure);
  // FileExists is false for the folder as well as for the missing path, so neither failed Create
  // made anything there.
  EXPECT_TRUE(FileExists(dir / "missing") == false && FileExists(dir / "folder.jpg") == false);
}

}  // namespace
}  // namespace imbrix

namespace imbrix {
namespace {

// A file that appears between the look and the write (a second run into the same folder) is
// not overwritten by a target that was to be new.
TEST(FileStream, NewEntryOnlyLeavesAFileThatAppeared) {
  TempDir dir;
  auto stream = FileStream::Create(dir / "a.jpg", Placement::NewEntryOnly);
  // The other run's file appears after Create has looked at the path but before anything is
  // written.
  test::WriteBytes(dir / "a.jpg", Bytes("the other run's"));
  // The clash surfaces from the write and close, as TargetExists rather than a general I/O
  // failure.
  EXPECT_THROW(WriteAndClose(*stream, "ours"), TargetExists);
  EXPECT_EQ(test::ReadText(dir / "a.jpg"), "the other run's");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"a.jpg"}) << "no temporary file left";
  // With nothing in the way, NewEntryOnly places the file as usual.
  WriteAndClose(*FileStream::Create(dir / "b.jpg", Placement::NewEntryOnly), "new");
  EXPECT_EQ(test::ReadText(dir / "b.jpg"), "new");
}

}  // namespace
}  // namespace imbrix
