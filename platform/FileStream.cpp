#include "platform/FileStream.h"

#include <cerrno>

namespace imbrix {

TargetExists::TargetExists(const std::string& path) : IoFailure("Cannot create " + path, EEXIST) {}

}  // namespace imbrix
