#pragma once

#include <memory>
#include <string>

#include "platform/Folders.h"

namespace imbrix {

// A folder held by one process at a time, for as long as the object lives; the lock goes with
// the process however it ends (the system drops it with the process's handles).
class FolderLock {
 public:
  // The file that holds the lock, where the system locks files only (Windows).
  static constexpr const char* kFileName = ".imbrix-lock";
  // The folder's lock, or null where another process holds it. Fails where the folder cannot
  // be opened. On a file system that locks nothing (some network shares) no lock is held.
  static std::unique_ptr<FolderLock> TryTake(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(NativeFile handle) : handle_(handle) {}
  NativeFile handle_;
};

}  // namespace imbrix
