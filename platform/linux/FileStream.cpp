/*
 * Opens files for reading, replacing and appending on Linux. Create writes into a fresh temporary
 * file in the target's folder. Close then restores the replaced file's owner, mode and, when
 * asked, modification time, flushes to disk when a file is replaced, and renames the temporary
 * file onto the target. A failure on that path goes through Discard, which closes the descriptor
 * and deletes the temporary file, leaving the target as it was. Streams without a temporary path
 * are just closed.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/Failure.h"
#include "platform/TemporaryFiles.h"

namespace imbrix {
namespace {

// The mode of a file that replaces nothing, or a link: what creating it gave it.
constexpr unsigned kNewMode = ~0u;

// "name" gives ".", "/name" gives "/", and "a/b/name" gives "a/b". The temporary file goes there
// so it shares the target's file system, which rename requires.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that writing to path would change: a symbolic link is followed to its target.
std::string ResolveLink(const std::string& path) {
  struct stat info {};
  // Only a link is resolved. A missing path, or a link realpath cannot follow, comes back as
  // given.
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

std::unique_ptr<FileStream> FileStream::OpenRead(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and the check below then
  // refuses anything that is not a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw IoFailure("Cannot open " + path, errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // If fstat itself failed, info is still zeroed, so the error reported is EINVAL.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    throw IoFailure("Cannot open " + path, error);
  }
  return std::unique_ptr<FileStream>(
      new FileStream(fd, path, {}, false, kNewMode, Placement::FollowLink));
}

std::unique_ptr<FileStream> FileStream::Create(const std::string& requestedPath,
                                               Placement placement) {
  // With FollowLink the link's target is replaced and the link stays. Otherwise a link at the path
  // is itself replaced by a regular file.
  const std::string path =
      placement == Placement::FollowLink ? ResolveLink(requestedPath) : requestedPath;
  bool replaces = false;
  unsigned mode = kNewMode;
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    replaces = true;
    if (!S_ISLNK(info.st_mode)) {  // a link gives way to a file of its own, with a new mode
      if (S_ISDIR(info.st_mode)) throw IoFailure("Cannot create " + path, EISDIR);
      if (!S_ISREG(info.st_mode))
        throw IoFailure("Cannot create " + path, EINVAL,
                        "A FIFO, a device or a socket stands there, not a file");
      // Checked with the effective ids because the rename needs only a writable folder. Without
      // this check, a file the user may not write could still be replaced.
      if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw IoFailure("Cannot create " + path, errno);
      // Permission, set-id and sticky bits are kept for Close to restore.
      mode = info.st_mode & 07777;
      owner = info.st_uid;
      group = info.st_gid;
    }
  }
  // Shared by every call and thread, so concurrent creations try different names. O_EXCL makes a
  // taken name fail with EEXIST, and the loop then tries the next number.
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(path);
  for (;;) {
    const std::string temporary = folder + kPathSeparator + TemporaryFileName(++counter);
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::unique_ptr<FileStream> stream(
          new FileStream(fd, path, temporary, replaces, mode, placement));
      // Owner and group are recorded only for a replaced regular file. A new file keeps what
      // creating it gave.
      if (owner != static_cast<uid_t>(-1)) {
        stream->owner_ = owner;
        stream->group_ = group;
      }
      return stream;
    }
    if (errno != EEXIST) throw IoFailure("Cannot create " + path, errno);
  }
}

std::unique_ptr<FileStream> FileStream::OpenAppend(const std::string& path, bool fresh,
                                                   bool programsOwn) {
  // For the program's own files, O_NOFOLLOW makes a link at the path fail and O_NONBLOCK keeps a
  // FIFO from blocking. fresh empties the file.
  const int fd = open(path.c_str(),
                      O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC |
                          (programsOwn ? O_NOFOLLOW | O_NONBLOCK : 0) | (fresh ? O_TRUNC : 0),
                      0666);
  if (fd < 0) throw IoFailure("Cannot create " + path, errno);
  struct stat info {};
  // A regular file with a second hard link is refused with EMLINK, and anything not a regular file
  // with EINVAL.
  if (programsOwn && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1)) {
    const int error = S_ISREG(info.st_mode) ? EMLINK : EINVAL;
    close(fd);
    throw IoFailure("Cannot create " + path, error);
  }
  return std::unique_ptr<FileStream>(
      new FileStream(fd, path, {}, false, kNewMode, Placement::FollowLink));
}

void FileStream::Sync() {
  if (fsync(file_) != 0) throw IoFailure("Cannot write " + path_, errno);
}

std::uint64_t FileStream::Size() const {
  struct stat info {};
  return fstat(file_, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size)
                                                      : 0;
}

std::size_t FileStream::Read(std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  // Reads until size bytes have arrived or the file ends, retrying EINTR. A short count therefore
  // means end of file.
  while (used < size) {
    const ssize_t count = read(file_, data + used, size - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoFailure("Cannot read " + path_, errno);
    }
    used += static_cast<std::size_t>(count);
  }
  return used;
}

Buffer FileStream::ReadAll(std::size_t limit) {
  struct stat info {};
  std::size_t expected = 0;
  if (fstat(file_, &info) == 0 && info.st_size > 0)
    expected = static_cast<std::size_t>(info.st_size);
  if (expected > limit) throw Failure("The file is too large to process.");
  // One byte more than the size the file claims, so that the end is seen without growing.
  Buffer buffer(expected + 1);
  std::size_t used = 0;
  for (;;) {
    // Example: a file said to hold 10 bytes gets 11. If the next read returns 0 at 10, no resize
    // happens. A file that grew fills all 11 and grows to 11 + 5 + 4096 = 4112.
    if (used == buffer.Size()) {
      if (used > limit) throw Failure("The file is too large to process.");
      buffer.Resize(used + used / 2 + 4096);
    }
    const ssize_t count = read(file_, buffer.Data() + used, buffer.Size() - used);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoFailure("Cannot read " + path_, errno);
    }
    used += static_cast<std::size_t>(count);
  }
  if (used > limit) throw Failure("The file is too large to process.");
  buffer.Resize(used);
  return buffer;
}

void FileStream::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(file_, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw IoFailure("Cannot write " + path_, errno);
    }
    // A write reporting 0 bytes would otherwise loop forever, so it is taken as a full disk.
    if (count == 0) throw IoFailure("Cannot write " + path_, ENOSPC);
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

void FileStream::Close() {
  // A stream already closed or discarded is left alone.
  if (file_ < 0) return;
  if (temporaryPath_.empty()) {
    close(file_);
    file_ = -1;
    return;
  }
  // Steps run in order: owner, mode, time, fsync, close, then the rename. The first error skips
  // the remaining steps, but the descriptor is still closed.
  KeepOwner();
  int error = 0;
  // After the owner: giving a file away clears its set-id bits.
  if (mode_ != kNewMode && fchmod(file_, mode_) != 0) error = errno;
  if (error == 0 && keepTime_) {
    // UTIME_OMIT leaves the access time untouched; only the modification time is set to time_.
    const struct timespec times[2] = {{0, UTIME_OMIT}, time_};
    if (futimens(file_, times) != 0) error = errno;
  }
  // The old file is only given up once the new one is safely on the disk.
  if (error == 0 && replaces_ && fsync(file_) != 0) error = errno;
  if (close(file_) != 0 && error == 0) error = errno;
  file_ = -1;
  // Discard deletes the temporary file before the error is thrown, so the target is untouched.
  if (error != 0) {
    Discard();
    throw IoFailure("Cannot write " + path_, error);
  }
  PutInPlace();
}

void FileStream::KeepOwner() {
  // A negative owner_ means there is no owner to restore.
  if (owner_ < 0) return;
  const auto owner = static_cast<uid_t>(owner_);
  const auto group = static_cast<gid_t>(group_);
  struct stat info {};
  if (fstat(file_, &info) == 0 && info.st_uid == owner && info.st_gid == group) return;
  if (fchown(file_, owner, group) == 0) return;
  // Without the right to give the file away, its group may still be one of the writer's: all
  // that is kept when the writer is the owner.
  ownerKept_ = fchown(file_, static_cast<uid_t>(-1), group) == 0 && info.st_uid == owner;
}

struct timespec FileStream::ModificationTime() const {
  struct stat info {};
  // A zero time when fstat fails.
  if (fstat(file_, &info) != 0) return {};
  return info.st_mtim;
}

void FileStream::PutInPlace() {
  if (placement_ != Placement::NewEntryOnly) {
    // rename replaces whatever stands at path_ in one step. On failure the temporary file is
    // removed.
    if (rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
      const int error = errno;
      Discard();
      throw IoFailure("Cannot write " + path_, error);
    }
    temporaryPath_.clear();
    return;
  }
  // Atomically, only where nothing stands: a file that appeared since the caller looked (a
  // second run into the same folder) is not overwritten.
  int error =
      renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0
          ? 0
          : errno;
  if (error == EINVAL || error == ENOSYS) {  // a file system without it: a hard link does the same
    // link fails with EEXIST when anything stands at path_. On success the temporary name is
    // unlinked, leaving only the target's name.
    error = link(temporaryPath_.c_str(), path_.c_str()) == 0 ? 0 : errno;
    if (error == 0) unlink(temporaryPath_.c_str());
  }
  if (error == 0) {
    temporaryPath_.clear();
    return;
  }
  Discard();
  if (error == EEXIST) throw TargetExists(path_);
  throw IoFailure("Cannot write " + path_, error);
}

// Clears both the descriptor and the temporary path, so a second Discard or a later Close does
// nothing.
void FileStream::Discard() noexcept {
  if (file_ >= 0) close(file_);
  file_ = -1;
  if (!temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

bool IsAsNewAs(const std::string& path, const std::string& other) {
  struct stat first {
  }, second{};
  if (stat(path.c_str(), &first) != 0 || stat(other.c_str(), &second) != 0) return false;
  const timespec& a = first.st_mtim;
  const timespec& b = second.st_mtim;
  // Example: equal seconds with equal nanoseconds count as new enough. The result is false when
  // either file cannot be stat'ed, and links are followed.
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

bool Unchanged(const std::string& path, std::uint64_t size, const struct timespec& modified) {
  struct stat info {};
  // Size and modification time must match exactly, nanoseconds included.
  return stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) == size &&
         info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a file counts and a dangling link does not.
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link is Other. A lookup failing for a reason other than
  // ENOENT is Other too.
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? PathKind::None : PathKind::Other;
  return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Other;
}

}  // namespace imbrix
