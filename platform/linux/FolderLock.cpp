#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Failure.h"

namespace imbrix {

std::unique_ptr<FolderLock> FolderLock::TryTake(const std::string& folder) {
  // The folder itself is locked: no file is left behind, and none can be swapped for another.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw IoFailure("Cannot open " + folder, errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
  close(handle_);
}

}  // namespace imbrix
