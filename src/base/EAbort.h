#pragma once
#include <exception>

namespace quarrow {

// The silent abort: ends an operation without a message for the user.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace quarrow
