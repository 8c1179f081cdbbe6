/*
 * Builds a FileStream around a native file that is already open, and supplies the TargetExists
 * failure.
 */
#include "platform/FileStream.h"

#include <cerrno>

namespace imbrix {

FileStream::FileStream(NativeFile file, std::string path, std::string temporaryPath, bool replaces,
                       unsigned mode, Placement placement)
    : file_(file),
      path_(std::move(path)),
      temporaryPath_(std::move(temporaryPath)),
      replaces_(replaces),
      mode_(mode),
      placement_(placement) {}

FileStream::~FileStream() {
  Discard();
}

// EEXIST is not among the retryable numbers, so MayPass reports this failure as lasting.
TargetExists::TargetExists(const std::string& path) : IoFailure("Cannot create " + path, EEXIST) {}

}  // namespace imbrix
