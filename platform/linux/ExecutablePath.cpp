/*
 * Returns the running executable's path read from the /proc/self/exe link, or an empty string when
 * it cannot be read.
 */
#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <climits>

namespace imbrix {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace imbrix
