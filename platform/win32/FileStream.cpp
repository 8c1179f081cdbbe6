/*
 * Implements FileStream on Win32 handles. Reads use a fully shared handle to an existing disk
 * file. Create writes to a hidden temporary file beside the target. Close unhides it, stamps the
 * time and flushes it, and PutInPlace then moves it over the target, through ReplaceFileW when an
 * old file exists, or only onto an empty name for NewEntryOnly. Any failure deletes the temporary
 * file through Discard and throws IoFailure with an errno code from ErrnoOf. The free functions
 * answer path questions from file attributes.
 */
#include "platform/FileStream.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/TemporaryFiles.h"
#include "platform/win32/WidePath.h"

namespace imbrix {
namespace {

constexpr unsigned kNoMode = 0;  // attributes and security travel with ReplaceFileW instead

// 100-nanosecond ticks between 1601-01-01 (FILETIME) and 1970-01-01 (timespec).
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

HANDLE AsHandle(void* file) {
  return static_cast<HANDLE>(file);
}

// Every Win32 error leaves as IoFailure, translated by ErrnoOf, so callers see one set of codes.
[[noreturn]] void Fail(const std::string& what, DWORD error) {
  throw IoFailure(what, ErrnoOf(error));
}

// Both separators count. "C:\a\b.jpg" gives "C:\a", and a bare name gives ".", so the temporary
// file lands in the current folder.
std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Device names (NUL.jpg, CON) and pipes open as files but are none.
bool IsDiskFile(HANDLE file) {
  return GetFileType(file) == FILE_TYPE_DISK;
}

// A file that another program keeps open without sharing its deletion cannot be replaced;
// asked first, because a failed ReplaceFileW may leave a copy of its own behind.
bool IsHeldElsewhere(const std::wstring& path) {
  // Asking only for DELETE access, with full sharing, fails with a sharing violation when an open
  // handle denies delete sharing. Any other failure, such as a missing file, counts as not held.
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

}  // namespace

std::unique_ptr<FileStream> FileStream::OpenRead(const std::string& path) {
  // Full sharing lets other programs write, rename or delete the file while it is read. The
  // sequential-scan hint suits whole-file reads.
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The error is taken before IsFolder can change the last error. A folder fails to open as a
    // file and is reported as EISDIR rather than as that error.
    const DWORD error = GetLastError();
    if (IsFolder(path)) throw IoFailure("Cannot open " + path, EISDIR);
    Fail("Cannot open " + path, error);
  }
  if (!IsDiskFile(file)) {
    CloseHandle(file);
    throw IoFailure("Cannot open " + path, EINVAL);
  }
  // There is no temporary path, so Close only closes the handle.
  return std::unique_ptr<FileStream>(
      new FileStream(file, path, {}, false, kNoMode, Placement::FollowLink));
}

std::unique_ptr<FileStream> FileStream::Create(const std::string& path, Placement placement) {
  const std::wstring target = WidePath(path);
  // Records whether a target existed. Close flushes only in that case, and PutInPlace tries
  // ReplaceFileW only then.
  bool replaces = false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    replaces = true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw IoFailure("Cannot create " + path, EISDIR);
    // A read-only target is refused before anything is written, not after the whole file has been
    // produced.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
      throw IoFailure("Cannot create " + path, EACCES);
    // A device name (NUL.jpg) answers as existing; writing there would lose the result.
    const HANDLE existing =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      const bool disk = IsDiskFile(existing);
      CloseHandle(existing);
      if (!disk) throw IoFailure("Cannot create " + path, EINVAL);
    }
  } else if (target.rfind(L"\\\\.\\", 0) == 0) {
    throw IoFailure("Cannot create " + path, EINVAL);
  }
  // The counter is shared by all threads, so concurrent Creates try different names. CREATE_NEW
  // fails on any existing name, and the loop then takes the next number.
  static std::atomic<unsigned> counter{0};
  const std::wstring folder = FolderOf(target);
  for (;;) {
    const std::string name = TemporaryFileName(++counter);
    // The temporary file sits in the target's own folder, so the final move or replace stays on
    // one volume.
    const std::wstring temporary = folder + L'\\' + Wide(name);
    // Hidden while it is written: a leading dot hides nothing here.
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE)
      return std::unique_ptr<FileStream>(
          new FileStream(file, path, Narrow(temporary), replaces, kNoMode, placement));
    // Only name collisions retry. Any other error, such as a missing or read-only folder, ends the
    // attempt.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      Fail("Cannot create " + path, error);
  }
}

std::unique_ptr<FileStream> FileStream::OpenAppend(const std::string& path, bool fresh,
                                                   bool programsOwn) {
  // FILE_APPEND_DATA without write access makes every write land at the end. The program's own
  // files are created hidden, and a reparse point in their place is opened as itself, not
  // followed.
  const HANDLE file = CreateFileW(
      WidePath(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, fresh ? CREATE_ALWAYS : OPEN_ALWAYS,
      programsOwn ? FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Cannot create " + path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  // A program-owned file must be an ordinary disk file with exactly one link. Extra hard links
  // give EMLINK, anything else EINVAL. If the information query failed, info stays zeroed, so that
  // case is EINVAL too.
  if (programsOwn &&
      (!IsDiskFile(file) || !GetFileInformationByHandle(file, &info) ||
       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
       info.nNumberOfLinks != 1)) {
    CloseHandle(file);
    throw IoFailure("Cannot create " + path, info.nNumberOfLinks > 1 ? EMLINK : EINVAL);
  }
  // A file put in place by Create is hidden here, as one this creates is.
  if (programsOwn && (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0)
    SetFileAttributesW(WidePath(path).c_str(), info.dwFileAttributes | FILE_ATTRIBUTE_HIDDEN);
  return std::unique_ptr<FileStream>(
      new FileStream(file, path, {}, false, kNoMode, Placement::FollowLink));
}

void FileStream::Sync() {
  if (!FlushFileBuffers(AsHandle(file_))) Fail("Cannot write " + path_, GetLastError());
}

std::uint64_t FileStream::Size() const {
  LARGE_INTEGER size{};
  // A failed query and an empty file both give 0.
  return GetFileSizeEx(AsHandle(file_), &size) && size.QuadPart > 0
             ? static_cast<std::uint64_t>(size.QuadPart)
             : 0;
}

std::size_t FileStream::Read(std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    // ReadFile takes a DWORD count, so each call asks for at most 1 GiB. A zero count is the end
    // of the file; shorter reads keep looping.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - used, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(AsHandle(file_), data + used, wanted, &count, nullptr))
      Fail("Cannot read " + path_, GetLastError());
    if (count == 0) break;
    used += count;
  }
  return used;
}

Buffer FileStream::ReadAll(std::size_t limit) {
  LARGE_INTEGER size{};
  std::size_t expected = 0;
  // A file whose claimed size already exceeds limit is refused before any allocation.
  if (GetFileSizeEx(AsHandle(file_), &size) && size.QuadPart > 0) {
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
      throw Failure("The file is too large to process.");
    expected = static_cast<std::size_t>(size.QuadPart);
  }
  // One byte more than the size the file claims, so that the end is seen without growing.
  Buffer buffer(expected + 1);
  std::size_t used = 0;
  for (;;) {
    // The buffer grows by half plus 4096 bytes. A file claiming 0 bytes but holding 10000 grows 1
    // → 4097 → 10241. The limit is checked each time the buffer fills.
    if (used == buffer.Size()) {
      if (used > limit) throw Failure("The file is too large to process.");
      buffer.Resize(used + used / 2 + 4096);
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.Size() - used, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(AsHandle(file_), buffer.Data() + used, wanted, &count, nullptr))
      Fail("Cannot read " + path_, GetLastError());
    if (count == 0) break;
    used += count;
  }
  // The file may grow while it is read, so the limit is checked again on what was actually read.
  if (used > limit) throw Failure("The file is too large to process.");
  // Shrinking drops the spare byte and any unused growth.
  buffer.Resize(used);
  return buffer;
}

void FileStream::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // Chunks of at most 1 GiB, as in Read. A call that writes nothing is reported as a full disk
    // instead of looping.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD count = 0;
    if (!WriteFile(AsHandle(file_), data, wanted, &count, nullptr))
      Fail("Cannot write " + path_, GetLastError());
    if (count == 0) throw IoFailure("Cannot write " + path_, ENOSPC);
    data += count;
    size -= count;
  }
}

void FileStream::Close() {
  // Closing again, or after Discard, does nothing.
  if (file_ == INVALID_HANDLE_VALUE) return;
  // Streams from OpenRead and OpenAppend have no temporary file and just close.
  if (temporaryPath_.empty()) {
    CloseHandle(AsHandle(file_));
    file_ = INVALID_HANDLE_VALUE;
    return;
  }
  DWORD error = 0;
  // The result is no longer hidden; a kept modification time goes with it.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // The timespec becomes FILETIME ticks: 1 second past 1970 gives kUnixEpochTicks + 10000000.
  // Nanoseconds below 100 are dropped.
  if (keepTime_)
    basic.LastWriteTime.QuadPart =
        kUnixEpochTicks + std::int64_t{time_.tv_sec} * 10000000 + time_.tv_nsec / 100;
  // FILE_ATTRIBUTE_NORMAL clears the hidden flag. The time fields left at zero are not changed by
  // this call.
  if (!SetFileInformationByHandle(AsHandle(file_), FileBasicInfo, &basic, sizeof basic))
    error = GetLastError();
  // The old file is only given up once the new one is safely on the disk.
  if (error == 0 && replaces_ && !FlushFileBuffers(AsHandle(file_))) error = GetLastError();
  // The handle is always released before the move. Its error counts only if nothing failed
  // earlier.
  if (!CloseHandle(AsHandle(file_)) && error == 0) error = GetLastError();
  file_ = INVALID_HANDLE_VALUE;
  // On any failure the temporary file is deleted and the target is left untouched.
  if (error != 0) {
    Discard();
    Fail("Cannot write " + path_, error);
  }
  PutInPlace();
}

struct timespec FileStream::ModificationTime() const {
  FILETIME written{};
  if (!GetFileTime(AsHandle(file_), nullptr, nullptr, &written)) return {};
  // Reverses the conversion in Close: ticks since 1601, less the epoch offset, split into seconds
  // and 100-nanosecond steps.
  const std::int64_t ticks =
      (std::int64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime) - kUnixEpochTicks;
  struct timespec time {};
  time.tv_sec = static_cast<decltype(time.tv_sec)>(ticks / 10000000);
  time.tv_nsec = static_cast<long>(ticks % 10000000 * 100);
  return time;
}

// Owner and security travel with ReplaceFileW.
void FileStream::KeepOwner() {}

void FileStream::PutInPlace() {
  const std::wstring target = WidePath(path_), temporary = Wide(temporaryPath_);
  DWORD error = 0;
  // Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail with
  // ERROR_ALREADY_EXISTS. That error becomes TargetExists below.
  if (placement_ == Placement::NewEntryOnly) {
    // Only where nothing stands: a file that appeared since the caller looked is kept.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
      error = GetLastError();
  } else if (replaces_ && IsHeldElsewhere(target)) {
    error = ERROR_SHARING_VIOLATION;
  } else {
    // ReplaceFileW keeps the old file's attributes and security; it needs an old file.
    bool moved = replaces_ && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // A target that has vanished since Create falls back to a plain move. When replaces_ is false,
    // ReplaceFileW is skipped and the code goes the same way by posing as ERROR_FILE_NOT_FOUND.
    if (!moved) {
      error = replaces_ ? GetLastError() : ERROR_FILE_NOT_FOUND;
      if (error == ERROR_FILE_NOT_FOUND) {  // nothing (left) to replace
        error = 0;
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          error = GetLastError();
      }
    }
  }
  // Cleared so that a later Discard does not delete the file that now stands at the target.
  if (error == 0) {
    temporaryPath_.clear();
    return;
  }
  Discard();
  if (placement_ == Placement::NewEntryOnly &&
      (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
    throw TargetExists(path_);
  Fail("Cannot write " + path_, error);
}

// Used on cleanup paths, so failures to close or delete are ignored.
void FileStream::Discard() noexcept {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(file_));
  file_ = INVALID_HANDLE_VALUE;
  if (!temporaryPath_.empty()) DeleteFileW(Wide(temporaryPath_).c_str());
  temporaryPath_.clear();
}

// If either file cannot be queried, the answer is false. Equal write times count as new enough.
bool IsAsNewAs(const std::string& path, const std::string& other) {
  WIN32_FILE_ATTRIBUTE_DATA first{}, second{};
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &first) ||
      !GetFileAttributesExW(WidePath(other).c_str(), GetFileExInfoStandard, &second))
    return false;
  return CompareFileTime(&first.ftLastWriteTime, &second.ftLastWriteTime) >= 0;
}

// Uses the same FILETIME-to-timespec split as ModificationTime, so a size and time taken from that
// function for an unchanged file match exactly.
bool Unchanged(const std::string& path, std::uint64_t size, const struct timespec& modified) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &info)) return false;
  const std::int64_t ticks = (std::int64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                              info.ftLastWriteTime.dwLowDateTime) -
                             kUnixEpochTicks;
  const std::uint64_t bytes = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  return bytes == size && ticks / 10000000 == modified.tv_sec &&
         static_cast<long>(ticks % 10000000 * 100) == modified.tv_nsec;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(WidePath(path).c_str()) != 0;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Only a missing file or path is None. Access errors and other failures are Other, as are folders
// and any reparse point.
PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::None
                                                                          : PathKind::Other;
  }
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
             ? PathKind::Other
             : PathKind::File;
}

}  // namespace imbrix
