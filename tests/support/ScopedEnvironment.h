#pragma once
// Environment variables set for the lifetime of a scope (child processes started within it see
// them too), removed afterwards.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quarrow::test {

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) : values_(std::move(values)) {
    for (const auto& [name, value] : values_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (const auto& entry : values_) ::unsetenv(entry.first.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace quarrow::test
