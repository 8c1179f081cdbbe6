// What differs on Windows: wide names, device names, attributes, files held open elsewhere.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "platform/Folders.h"
#include "platform/win32/WidePath.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Failures that come only when a replacement is put in place are expected from this pair of calls.
void WriteAndClose(FileStream& stream, const std::string& text) {
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  stream.Close();
}

std::string ReadAll(const std::string& path) {
  // 1 << 20 (1,048,576) is passed to `ReadAll`; every file these tests read back is a few bytes.
  const Buffer read = FileStream::OpenRead(path)->ReadAll(1 << 20);
  return std::string(reinterpret_cast<const char*>(read.Data()), read.Size());
}

// Every name of a folder, UTF-8.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  FolderListing listing(folder);
  while (listing.Next()) names.push_back(listing.Name());
  // Sorted so that comparing with an expected list does not depend on the order the folder is
  // listed in.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WindowsFiles, ANameOutsideTheCodePageIsWrittenReadAndListed) {
  TempDir dir;
  const std::string name = "caf\xC3\xA9-\xE6\x97\xA5.jpg";  // café-日.jpg
  WriteAndClose(*FileStream::Create(dir.Path() + "\\" + name), "bytes");
  // Checked through `std::filesystem` with the wide form, so the name on disk must be the Unicode
  // one, not a code-page rendering.
  EXPECT_TRUE(fs::exists(fs::path(Wide(dir.Path() + "\\" + name))));
  EXPECT_EQ(ReadAll(dir.Path() + "\\" + name), "bytes");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{name});
}

// `NUL` is a device name on Windows, so `NUL.jpg` must be refused like a folder or a missing file.
TEST(WindowsFiles, DeviceNamesAndFoldersAreNoFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder.jpg");
  // All three names must fail with `IoFailure`, not open something else.
  for (const char* name : {"NUL.jpg", "folder.jpg", "absent.jpg"})
    EXPECT_THROW(FileStream::OpenRead(dir / name), IoFailure) << name;
  EXPECT_THROW(FileStream::Create(dir / "folder.jpg"), IoFailure);
  try {
    FileStream::OpenRead(dir / "folder.jpg");
  } catch (const IoFailure& failure) {
    // A folder maps to `EISDIR`, as on POSIX systems.
    EXPECT_EQ(failure.ErrorNumber(), EISDIR);
  }
  try {
    FileStream::OpenRead(dir / "absent.jpg");
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.ErrorNumber(), ENOENT) << "the same errors as elsewhere";
  }
}

TEST(WindowsFiles, AResultIsNotHiddenAndAReplacedFileKeepsItsAttributes) {
  TempDir dir;
  WriteAndClose(*FileStream::Create(dir / "new.jpg"), "new");
  // A freshly created result must not carry the hidden attribute.
  EXPECT_EQ(GetFileAttributesW(WidePath(dir / "new.jpg").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  test::WriteText(dir / "old.jpg", "old");
  // The archive attribute is set on the old file so the test can see whether the replacement keeps
  // it.
  SetFileAttributesW(WidePath(dir / "old.jpg").c_str(), FILE_ATTRIBUTE_ARCHIVE);
  WriteAndClose(*FileStream::Create(dir / "old.jpg"), "replacement");
  EXPECT_EQ(ReadAll(dir / "old.jpg"), "replacement");
  EXPECT_NE(GetFileAttributesW(WidePath(dir / "old.jpg").c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
  // Only the two targets remain, so no temporary file was left behind.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"new.jpg", "old.jpg"}));
}

TEST(WindowsFiles, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  test::WriteText(dir / "ro.jpg", "kept");
  SetFileAttributesW(WidePath(dir / "ro.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
  // The read-only attribute makes `Create` itself throw.
  EXPECT_THROW(FileStream::Create(dir / "ro.jpg"), IoFailure);
  // Clears the attribute again so the file is ordinary when it is read back and the folder is
  // removed.
  SetFileAttributesW(WidePath(dir / "ro.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadAll(dir / "ro.jpg"), "kept");
}

// Another program holds the target open and shares no deletion: the old file stays whole and
// no temporary file is left.
TEST(WindowsFiles, ATargetHeldOpenElsewhereLeavesTheOldFile) {
  TempDir dir;
  test::WriteText(dir / "held.jpg", "original");
  // Shares only reading, with no write or delete sharing, so the file cannot be replaced while
  // this handle is open.
  const HANDLE held = CreateFileW(WidePath(dir / "held.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Creating the stream succeeds; the failure is expected only when the result is written and
  // closed.
  auto stream = FileStream::Create(dir / "held.jpg");
  EXPECT_THROW(WriteAndClose(*stream, "replacement"), IoFailure);
  // The handle is released before the read-back, so the check sees the file as it stayed.
  CloseHandle(held);
  EXPECT_EQ(ReadAll(dir / "held.jpg"), "original");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"held.jpg"});
}

TEST(WindowsFiles, FoldersAreComparedByIdentity) {
  TempDir dir;
  fs::create_directory(dir / "a");
  // A `.` segment and a trailing separator still name the same folder.
  EXPECT_TRUE(SameFolder(dir / "a", dir.Path() + "\\.\\a\\"));
  EXPECT_FALSE(SameFolder(dir / "a", dir.Path()));
  // Forward and back slashes are mixed in one path on purpose.
  CreateTargetPath(dir.Path() + "/b/c\\d");
  EXPECT_TRUE(IsFolder(dir / "b/c/d")) << "both separators split levels";
}

TEST(WindowsFiles, AKeptModificationTimeSurvivesThePlacement) {
  TempDir dir;
  test::WriteText(dir / "source.jpg", "x");
  test::WriteText(dir / "target.jpg", "old");
  // 123,456,700 ns is a whole number of 100 ns ticks, the resolution of a Windows file time, so
  // the value can survive exactly.
  const struct timespec time = {1500000000, 123456700};
  // Covers both replacing an existing file and creating a new one.
  for (const char* name : {"target.jpg", "fresh.jpg"}) {
    auto stream = FileStream::Create(dir / name);
    stream->SetModificationTime(time);
    WriteAndClose(*stream, "new");
    const struct timespec read = FileStream::OpenRead(dir / name)->ModificationTime();
    EXPECT_EQ(read.tv_sec, time.tv_sec) << name;
    EXPECT_EQ(read.tv_nsec, time.tv_nsec) << name;
  }
}

// A disk that fills while a result is written: the old file survives whole, no temporary file
// stays. The Windows legs script mounts a small disk and names it in IMBRIX_SMALL_DISK.
TEST(WindowsFiles, AFullDiskLeavesTheOldFile) {
  const char* disk = std::getenv("IMBRIX_SMALL_DISK");
  // Runs only where a small disk is provided; otherwise the test is skipped rather than failed.
  if (disk == nullptr) GTEST_SKIP() << "no small disk named in IMBRIX_SMALL_DISK";
  const std::string dir = std::string(disk) + "\\full-disk-test";
  // Clears anything left by an earlier run on the same disk.
  fs::remove_all(dir);
  fs::create_directory(dir);
  test::WriteText(dir + "\\photo.jpg", "original");
  // 8 << 20 is 8 MiB of `0xAB`, meant to be more than the small disk holds.
  const std::vector<std::uint8_t> big(8 << 20, 0xAB);
  try {
    auto stream = FileStream::Create(dir + "\\photo.jpg");
    stream->Write(big.data(), big.size());
    stream->Close();
    // Reaching this line means the whole write fitted, so the disk was not small enough for the
    // test.
    ADD_FAILURE() << "8 MiB fitted on the small disk";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.ErrorNumber(), ENOSPC) << failure.what();
  }
  EXPECT_EQ(ReadAll(dir + "\\photo.jpg"), "original");
  // Only the original remains: no temporary file from the failed write.
  EXPECT_EQ(Names(dir), std::vector<std::string>{"photo.jpg"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace imbrix
