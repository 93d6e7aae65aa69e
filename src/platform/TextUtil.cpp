#include "platform/TextUtil.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace quarrow {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpperAscii(c);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && SameText(prefix, text.substr(0, prefix.size()));
}

bool ContainsText(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

std::string_view TrimView(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  while (true) {
    size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + separator.size();
  }
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

long long StrToInt64Def(std::string_view text, long long fallback) {
  std::string_view t = TrimView(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return fallback;
  unsigned long long magnitude = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  if (ec != std::errc() || ptr != t.data() + t.size()) return fallback;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (negative) {
    if (magnitude > kMax + 1) return fallback;
    return magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
  }
  if (magnitude > kMax) return fallback;
  return static_cast<long long>(magnitude);
}

int StrToIntDef(std::string_view text, int fallback) {
  long long value = StrToInt64Def(text, fallback);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t pos = text.find(from);
  if (pos == std::string::npos) return text;
  // Built in one pass: replacing in place moves the tail on every hit, which is quadratic.
  std::string result;
  result.reserve(text.size());
  size_t copied = 0;
  for (; pos != std::string::npos; pos = text.find(from, copied)) {
    result.append(text, copied, pos - copied);
    result.append(to);
    copied = pos + from.size();
  }
  result.append(text, copied, std::string::npos);
  return result;
}

namespace {

// A bad value is quoted in the error; a huge one only by its start.
std::string QuotedForError(std::string_view text) {
  constexpr size_t kShown = 64;
  if (text.size() <= kShown) return "'" + std::string(text) + "'";
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

}  // namespace

int StrToInt(std::string_view text) {
  std::string_view t = TrimView(text);
  constexpr long long kSentinel = std::numeric_limits<long long>::min();
  long long value = StrToInt64Def(t, kSentinel);
  if (t.empty() || value == kSentinel || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    throw std::runtime_error(QuotedForError(text) + " is not a valid integer value");
  }
  return static_cast<int>(value);
}

bool StrToBool(std::string_view text) {
  std::string_view t = TrimView(text);
  if (SameText(t, "true")) return true;
  if (SameText(t, "false")) return false;
  constexpr long long kSentinel = std::numeric_limits<long long>::min();
  long long value = StrToInt64Def(t, kSentinel);
  if (t.empty() || value == kSentinel) throw std::runtime_error(QuotedForError(text) + " is not a valid Boolean value");
  return value != 0;
}

bool TextToBool(std::string_view text) {
  std::string t = Trim(text);
  if (SameText(t, "true")) return true;
  if (SameText(t, "false") || t.empty()) return false;
  return StrToInt64Def(t, 0) != 0;
}

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace quarrow
