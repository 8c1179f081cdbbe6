#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/Buffer.h"
#include "platform/Failure.h"
#include "platform/Folders.h"

namespace imbrix {

// What putting a created file in place does to what its path names by then.
enum class Placement {
  FollowLink,    // a symbolic link is followed: the file it names is replaced
  ReplaceEntry,  // the folder entry itself is replaced, a link included: nothing elsewhere changes
  NewEntryOnly,  // nothing is replaced: Close fails with TargetExists when a file appeared
};

// An open file: a source opened for reading, or a target created for writing.
//
// A created target is written into a temporary file beside it and renamed over the target only
// when Close succeeds, so an existing file is never lost to a write that cannot finish (full
// disk, I/O error, a crash); a replaced file's permission bits, owner and group (on Windows its
// attributes and security) carry over.
class FileStream {
 public:
  // Opens an existing regular file from its start. Never blocks on FIFOs or devices: those fail.
  static std::unique_ptr<FileStream> OpenRead(const std::string& path);
  // Prepares to create path, or to replace it when it exists; fails when it cannot be written.
  static std::unique_ptr<FileStream> Create(const std::string& path,
                                            Placement placement = Placement::FollowLink);

  // Opens path to add to its end, created where it is missing, emptied first when fresh.
  // Writes go straight to the file; Sync makes them durable. A file of the program's own is
  // never reached through a link, never blocks (a FIFO fails), must be a regular file of one
  // name only (a hard link to a file elsewhere fails), and on Windows it is hidden (elsewhere
  // its name begins with "."); a file the user named may be a link, to a device too.
  static std::unique_ptr<FileStream> OpenAppend(const std::string& path, bool fresh,
                                                bool programsOwn);

  ~FileStream();  // an unfinished target is discarded, the old file stays as it was
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // The size the file has now (it may still grow or shrink).
  std::uint64_t Size() const;
  // Reads from the current position to the end; fails when the file holds more than limit bytes.
  Buffer ReadAll(std::size_t limit);
  // Reads up to size bytes from the current position; fewer only at the end.
  std::size_t Read(std::uint8_t* data, std::size_t size);
  // Writes every byte or fails.
  void Write(const std::uint8_t* data, std::size_t size);
  // What was written is on the disk once this returns; fails when it cannot be.
  void Sync();
  // Finishes the file; for a target, puts it in place of the old one. Fails when that fails.
  void Close();

  // After Close: false when a replaced file's owner or group could not be given to its
  // replacement (only the superuser may give a file away), which then belongs to whoever wrote it.
  bool OwnerKept() const { return ownerKept_; }

  // A source's last modification, as the file system holds it.
  struct timespec ModificationTime() const;
  // A target takes this modification time when it is closed.
  void SetModificationTime(const struct timespec& time) {
    keepTime_ = true;
    time_ = time;
  }

 private:
  FileStream(NativeFile file, std::string path, std::string temporaryPath, bool replaces,
             unsigned mode, Placement placement);
  void KeepOwner();
  void PutInPlace();
  void Discard() noexcept;

  NativeFile file_;
  std::string path_;
  std::string temporaryPath_;  // empty for a source
  bool replaces_;
  unsigned mode_;
  Placement placement_;
  long long owner_ = -1;  // the replaced file's owner and group, -1 when there is none to keep
  long long group_ = -1;
  bool ownerKept_ = true;
  bool keepTime_ = false;
  struct timespec time_ {};
};

// Close of a NewEntryOnly target found a file in its place; that file was left as it was.
class TargetExists : public IoFailure {
 public:
  explicit TargetExists(const std::string& path);
};

// True when path names something that exists and is not a folder.
bool FileExists(const std::string& path);

// What path names, a link not followed: nothing, a regular file, or anything else (a folder,
// a link, a FIFO, a device).
enum class PathKind { None, File, Other };
PathKind KindOfPath(const std::string& path);

// True when the file at path exists and was last modified no earlier than the one at other.
bool IsAsNewAs(const std::string& path, const std::string& other);

// True when the file at path has this size and modification time still: nobody saved it since
// they were taken.
bool Unchanged(const std::string& path, std::uint64_t size, const struct timespec& modified);

// Removes a file; false when it cannot.
bool RemoveFile(const std::string& path);

}  // namespace imbrix
