#include "platform/Failure.h"

#include <cstring>

namespace imbrix {

IoFailure::IoFailure(const std::string& what, int errorNumber)
    : IoFailure(what, errorNumber, std::strerror(errorNumber)) {}

IoFailure::IoFailure(const std::string& what, int errorNumber, const std::string& reason)
    : Failure(what + ": " + reason), errorNumber_(errorNumber), reason_(reason) {}

}  // namespace imbrix
