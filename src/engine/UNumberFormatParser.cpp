#include "engine/UNumberFormatParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

std::string_view DecimalMarkName(TDecimalMark mark) {
  switch (mark) {
    case TDecimalMark::Point: return "decimal point";
    case TDecimalMark::Comma: return "decimal comma";
    default: return "open";
  }
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without blanks and one pair of enclosing single quotes, then of double quotes.
std::string_view Unquote(std::string_view text) {
  std::string_view t = TrimView(text);
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = TrimView(t.substr(1, t.size() - 2));
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = TrimView(t.substr(1, t.size() - 2));
  return t;
}

// The digits and marks of a number once its wrappers, brackets, sign and currency sign are off.
std::string_view NumberBody(std::string_view text, bool& negative) {
  std::string_view t = TrimView(TNumberFormatParser::UnwrapNumber(Unquote(text)));
  negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;  // accounting: (12.50) is -12.50
    t = TrimView(t.substr(1, t.size() - 2));
  }
  bool signed_ = false;
  auto sign = [&] {
    if (!signed_ && !t.empty() && (t.front() == '-' || t.front() == '+')) {
      negative = negative != (t.front() == '-');
      signed_ = true;
      t = TrimView(t.substr(1));
    }
  };
  sign();
  if (t.substr(0, 3) == "US$") {
    t = TrimView(t.substr(3));
  } else if (t.substr(0, 1) == "$") {
    t = TrimView(t.substr(1));
  }
  sign();
  if (!signed_ && t.size() >= 2 && t.back() == '-') {
    negative = !negative;  // 123-
    t = TrimView(t.substr(0, t.size() - 1));
  }
  return t;
}

// The parts of a number written with `decimal` as its decimal mark and `group` between groups of
// three digits. The integer digits go to `digits` without the group marks.
struct Scanned {
  std::string_view fraction;
  std::string_view exponent;  // digits
  bool exponentNegative = false;
  bool hasExponent = false;
};

bool Scan(std::string_view body, char decimal, char group, std::string& digits, Scanned& scanned) {
  const size_t n = body.size();
  size_t i = 0;
  while (i < n && IsDigit(body[i])) ++i;
  digits.append(body.substr(0, i));
  // Grouping: 1 to 3 digits, not beginning with 0, then groups of exactly three.
  if (i < n && body[i] == group && i >= 1 && i <= 3 && body[0] != '0') {
    while (i < n && body[i] == group) {
      size_t j = i + 1;
      while (j < n && IsDigit(body[j])) ++j;
      if (j - i - 1 != 3) return false;
      digits.append(body.substr(i + 1, 3));
      i = j;
    }
  }
  const size_t integerEnd = i;
  if (i < n && body[i] == decimal) {
    const size_t start = ++i;
    while (i < n && IsDigit(body[i])) ++i;
    scanned.fraction = body.substr(start, i - start);
  }
  if (integerEnd == 0 && scanned.fraction.empty()) return false;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < n && (body[i] == '+' || body[i] == '-')) scanned.exponentNegative = body[i++] == '-';
    const size_t start = i;
    while (i < n && IsDigit(body[i])) ++i;
    if (i == start) return false;
    scanned.exponent = body.substr(start, i - start);
    scanned.hasExponent = true;
  }
  return i == n;
}

// Drops the zeros in front of the integer digits of `out` from `from` on, keeping one.
void DropLeadingZeros(std::string& out, size_t from) {
  size_t end = from;
  while (end + 1 < out.size() && out[end] == '0' && IsDigit(out[end + 1])) ++end;
  out.erase(from, end - from);
}

}  // namespace

std::string_view TNumberFormatParser::UnwrapNumber(std::string_view text) {
  for (std::string_view wrapper : {"NumberInt(", "NumberLong("}) {
    if (text.substr(0, wrapper.size()) == wrapper && !text.empty() && text.back() == ')') {
      return TrimView(text.substr(wrapper.size(), text.size() - wrapper.size() - 1));
    }
  }
  return text;
}

int TNumberFormatParser::BooleanValue(std::string_view text) {
  std::string t = LowerCase(Unquote(text));
  if (t == "true" || t == "yes" || t == "y" || t == "t" || t == "on" || t == "1" || t == "\xE6\x98\xAF") return 1;
  if (t == "false" || t == "no" || t == "n" || t == "f" || t == "off" || t == "0" || t == "\xE5\x90\xA6") return 0;
  return -1;
}

std::string TNumberFormatParser::HexToDecimal(std::string_view text) {
  std::string_view digits = text.substr(2);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    throw std::runtime_error("'" + std::string(text) + "' is not a valid integer value");
  }
  return std::to_string(static_cast<int64_t>(value));
}

TDecimalMark TNumberFormatParser::MarkOf(std::string_view text) {
  bool negative = false;
  std::string_view body = NumberBody(text, negative);
  if (body.substr(0, 2) == "0x" || body.substr(0, 2) == "0X") return TDecimalMark::Open;
  body = body.substr(0, body.find_first_of("eE"));
  const size_t points = static_cast<size_t>(std::count(body.begin(), body.end(), '.'));
  const size_t commas = static_cast<size_t>(std::count(body.begin(), body.end(), ','));
  if (points > 0 && commas > 0) return body.rfind('.') > body.rfind(',') ? TDecimalMark::Point : TDecimalMark::Comma;
  if (points + commas == 0) return TDecimalMark::Open;
  const char mark = points > 0 ? '.' : ',';
  const TDecimalMark decimal = mark == '.' ? TDecimalMark::Point : TDecimalMark::Comma;
  const TDecimalMark other = mark == '.' ? TDecimalMark::Comma : TDecimalMark::Point;
  if (points + commas > 1) return other;  // 1,250,000: a group mark
  const size_t at = body.find(mark);
  const std::string_view before = body.substr(0, at), after = body.substr(at + 1);
  // Only a group of three after it, behind 1 to 3 digits that do not begin with 0, can be a
  // group mark: 1,250 says nothing, 1,5 and 0,250 and 1250,000 say decimal.
  if (after.size() != 3 || before.empty() || before.size() > 3 || before[0] == '0') return decimal;
  return TDecimalMark::Open;
}

TDecimalMark TNumberFormatParser::ColumnMark(const std::vector<std::string_view>& values) {
  int points = 0, commas = 0;
  for (std::string_view value : values) {
    switch (MarkOf(value)) {
      case TDecimalMark::Point: ++points; break;
      case TDecimalMark::Comma: ++commas; break;
      default: break;
    }
  }
  if (points == commas) return TDecimalMark::Open;
  return points > commas ? TDecimalMark::Point : TDecimalMark::Comma;
}

TNumberFormatParser::TReadResult TNumberFormatParser::Read(std::string_view text, TDecimalMark mark, bool plain,
                                                           std::string& out) const {
  out.clear();
  // Only a text that begins with a letter can be a Boolean word (1 and 0 read as numbers anyway).
  const std::string_view unquoted = Unquote(text);
  const auto first = unquoted.empty() ? 0 : static_cast<unsigned char>(unquoted[0]);
  if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') || first >= 0x80) {
    if (const int boolean = BooleanValue(unquoted); boolean >= 0) {
      out.push_back(boolean == 1 ? '1' : '0');
      return TReadResult::Number;
    }
  }
  bool negative = false;
  const std::string_view body = NumberBody(text, negative);
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    for (char c : body.substr(2)) {
      if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return TReadResult::NotANumber;
    }
    out = HexToDecimal(body);
    if (negative && out != "0") out = out[0] == '-' ? out.substr(1) : "-" + out;
    return TReadResult::Number;
  }
  const char decimal = mark == TDecimalMark::Comma ? ',' : '.';
  const char group = decimal == '.' ? ',' : '.';
  if (negative) out.push_back('-');
  const size_t start = out.size();
  Scanned scanned;
  if (!Scan(body, decimal, group, out, scanned)) {
    std::string other;
    Scanned ignored;
    out.clear();
    return Scan(body, group, decimal, other, ignored) ? TReadResult::OtherMark : TReadResult::NotANumber;
  }
  const size_t integerDigits = out.size() - start;
  out.append(scanned.fraction);
  // The exponent is worked into the digits unless it would make a text of absurd length; such a
  // number is out of every decimal type's range, and its exponent form is refused by the server.
  int exponent = 0;
  if (scanned.hasExponent && scanned.exponent.size() <= 4) {
    std::from_chars(scanned.exponent.data(), scanned.exponent.data() + scanned.exponent.size(), exponent);
    if (scanned.exponentNegative) exponent = -exponent;
  }
  constexpr int kLongestExpansion = 400;
  const bool expand = plain && scanned.hasExponent && scanned.exponent.size() <= 4 &&
                      exponent >= -kLongestExpansion && exponent <= kLongestExpansion;
  if (!scanned.hasExponent || expand) {
    const long digits = static_cast<long>(out.size() - start);
    const long point = static_cast<long>(integerDigits) + exponent;
    if (point <= 0) {
      out.insert(start, "0.");
      out.insert(start + 2, static_cast<size_t>(-point), '0');
    } else if (point >= digits) {
      out.append(static_cast<size_t>(point - digits), '0');
    } else {
      out.insert(start + static_cast<size_t>(point), 1, '.');
    }
  } else {
    if (!scanned.fraction.empty()) out.insert(start + integerDigits, 1, '.');
    out.push_back('e');
    if (scanned.exponentNegative) out.push_back('-');
    out.append(scanned.exponent);
  }
  DropLeadingZeros(out, start);
  return TReadResult::Number;
}

}  // namespace quarrow
