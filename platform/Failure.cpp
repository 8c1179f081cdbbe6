/*
 * Builds I/O failures from error numbers, sorts failures into those that may pass on a retry and
 * those that stay, and words them for the user.
 */
#include "platform/Failure.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace imbrix {

IoFailure::IoFailure(const std::string& what, int errorNumber)
    : IoFailure(what, errorNumber, std::strerror(errorNumber)) {}

// The message reads what, a colon, then the reason; the reason is also kept on its own.
IoFailure::IoFailure(const std::string& what, int errorNumber, const std::string& reason)
    : Failure(what + ": " + reason), errorNumber_(errorNumber), reason_(reason) {}

bool MayPass(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
    case ENOMEM:
    case EIO:
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT:
    case ENOTCONN:
#ifdef EDQUOT
    case EDQUOT:
#endif
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
      return true;
    default:
      return false;
  }
}

std::string FailureText(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
    return "There is not enough memory for it at the moment.";
  return failure.what();
}

// Running out of memory always may pass. Any other exception passes only as an IoFailure whose
// error number is in the list above.
bool MayPass(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return true;
  const auto* io = dynamic_cast<const IoFailure*>(&failure);
  return io != nullptr && MayPass(io->ErrorNumber());
}

}  // namespace imbrix
