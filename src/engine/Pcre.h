#pragma once
// A compiled PCRE2 pattern (UTF-8, JIT where available) and its match groups. Patterns are
// compiled once and matched many times; invalid UTF-8 in a subject never errors, it just does not
// match where it is invalid.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TRegex {
 public:
  // Raises with PCRE2's message when the pattern does not compile.
  explicit TRegex(const std::string& pattern, bool caseless = false);
  ~TRegex();
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  bool Matches(std::string_view subject) const;
  // Groups 1..n of the first match (empty for an unset group), or nullopt.
  std::optional<std::vector<std::string>> Match(std::string_view subject) const;
  // Offset and length of the first match, or nullopt.
  std::optional<std::pair<size_t, size_t>> Find(std::string_view subject) const;
  const std::string& Pattern() const { return pattern_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string pattern_;
};

}  // namespace quarrow
