#include "Decimal.h"

#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>

namespace tds {

Int128 Pow10(int n) {
  Int128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

int DigitCount(Int128 value) {
  if (value < 0) value = -value;
  int digits = 0;
  while (value > 0) {
    value /= 10;
    ++digits;
  }
  return digits;
}

std::optional<ParsedDecimal> ParseDecimalText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  text = text.substr(b, e - b);
  ParsedDecimal p;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    p.negative = text[i] == '-';
    ++i;
  }
  bool any = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (!(p.integerPart.empty() && text[i] == '0')) p.integerPart += text[i];
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      p.fractionPart += text[i];
      any = true;
      ++i;
    }
  }
  if (!any || i != text.size()) return std::nullopt;
  return p;
}

std::optional<Decimal> ToDecimal(const ParsedDecimal& p, int precision, int scale) {
  if (static_cast<int>(p.integerPart.size()) > precision - scale) return std::nullopt;
  Int128 value = 0;
  for (char c : p.integerPart) value = value * 10 + (c - '0');
  for (int i = 0; i < scale; ++i) {
    int digit = i < static_cast<int>(p.fractionPart.size()) ? p.fractionPart[static_cast<size_t>(i)] - '0' : 0;
    value = value * 10 + digit;
  }
  if (static_cast<int>(p.fractionPart.size()) > scale && p.fractionPart[static_cast<size_t>(scale)] >= '5') ++value;
  if (DigitCount(value) > precision) return std::nullopt;
  Decimal d;
  d.unscaled = p.negative ? -value : value;
  d.scale = scale;
  return d;
}

std::optional<Decimal> DoubleToDecimal(double value, int precision, int scale) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", scale + 2, value);
  auto parsed = ParseDecimalText(buffer);
  if (!parsed) return std::nullopt;
  return ToDecimal(*parsed, precision, scale);
}

std::optional<Decimal> IntToDecimal(long long value, int precision, int scale) {
  ParsedDecimal p;
  p.negative = value < 0;
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  p.integerPart = magnitude == 0 ? "" : std::to_string(magnitude);
  return ToDecimal(p, precision, scale);
}

void FormatDecimalInto(const Decimal& d, std::string& out) {
  // Digits from the right into a fixed buffer: 38 digits, a point, a sign and a leading zero fit.
  char buffer[48];
  char* end = buffer + sizeof buffer;
  char* p = end;
  Int128 v = d.unscaled < 0 ? -d.unscaled : d.unscaled;
  const int scale = d.scale < 0 ? 0 : d.scale;
  int written = 0;
  auto digit = [&](int value) {
    *--p = static_cast<char>('0' + value);
    if (++written == scale) *--p = '.';
  };
  // 64-bit division where the value allows it: 128-bit division is a library call.
  for (; v > static_cast<Int128>(UINT64_MAX); v /= 10) digit(static_cast<int>(v % 10));
  for (auto small = static_cast<uint64_t>(v); small > 0 || written <= scale; small /= 10) {
    digit(static_cast<int>(small % 10));
  }
  if (d.unscaled < 0) *--p = '-';
  out.assign(p, end);
}

std::string FormatDecimal(const Decimal& d) {
  std::string out;
  FormatDecimalInto(d, out);
  return out;
}

}  // namespace tds
