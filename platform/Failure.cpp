#include "platform/Failure.h"

#include <cstring>

namespace imbrix {

IoFailure::IoFailure(const std::string& what, int errorNumber)
    : Failure(what + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber) {}

}  // namespace imbrix
