#pragma once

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
  int ErrorNumber() const { return errorNumber_; }

 private:
  int errorNumber_;
};

}  // namespace imbrix
