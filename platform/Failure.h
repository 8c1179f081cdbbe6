#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace imbrix {

// The one family of failures that crosses the engine; each carries a text for the user.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or folder operation that the system refused.
class IoFailure : public Failure {
 public:
  IoFailure(const std::string& what, int errorNumber);
  // Where the system's words for errorNumber would not be true, reason says what is.
  IoFailure(const std::string& what, int errorNumber, const std::string& reason);
  int ErrorNumber() const { return errorNumber_; }
  // Why, in words: the system's for the error number, or the reason given.
  const std::string& Reason() const { return reason_; }

 private:
  int errorNumber_;
  std::string reason_;
};

// Whether the same work may succeed when it is tried again later: the system was out of memory
// or of disk space, or a file system did not answer. Other failures (a damaged file, a folder
// without access) stay what they are.
bool MayPass(int errorNumber);
bool MayPass(const std::exception& failure);

// What failure says to a user: its own words, or, for the C++ library's own failures, what
// they mean ("There is not enough memory ..." for std::bad_alloc).
std::string FailureText(const std::exception& failure);

}  // namespace imbrix
