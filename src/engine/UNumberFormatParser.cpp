#include "engine/UNumberFormatParser.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/LocaleInfo.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string_view NumberFormatName(TNumberFormat format) {
  switch (format) {
    case TNumberFormat::nfUndefined: return "nfUndefined";
    case TNumberFormat::nfNethedland: return "nfNethedland";
    case TNumberFormat::nfBoolean: return "nfBoolean";
    case TNumberFormat::nfHex: return "nfHex";
    case TNumberFormat::nfDollar: return "nfDollar";
    case TNumberFormat::nfNumberInt: return "nfNumberInt";
    case TNumberFormat::nfNumberLong: return "nfNumberLong";
    case TNumberFormat::nfNormal: return "nfNormal";
  }
  return "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser() : DecimalSeparator(CurrentLocale().decimalSeparator) {}

bool TNumberFormatParser::IsNethedland(std::string_view text) const {
  if (!text.empty() && text.back() == '-') return true;
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view after = text.substr(comma + 1);
  if (after.size() == 3) return text.substr(0, comma) == "0" || DecimalSeparator == ",";
  return after.find(',') == std::string_view::npos;
}

bool TNumberFormatParser::IsBoolean(std::string_view text) {
  std::string t = LowerCase(Trim(text));
  return t == "true" || t == "false" || t == "y" || t == "n" || t == "yes" || t == "no" || t == "\xE6\x98\xAF" ||
         t == "\xE5\x90\xA6";
}

bool TNumberFormatParser::IsHex(std::string_view text) {
  if (text.empty()) return false;
  bool letter = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') {
      letter = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return letter;
}

bool TNumberFormatParser::IsDollar(std::string_view text) {
  std::string_view t = TrimView(text);
  return t.substr(0, 1) == "$" || t.substr(0, 3) == "US$";
}

bool TNumberFormatParser::IsNumberInt(std::string_view text) { return TrimView(text).substr(0, 9) == "NumberInt"; }
bool TNumberFormatParser::IsNumberLong(std::string_view text) { return TrimView(text).substr(0, 10) == "NumberLong"; }

TNumberFormat TNumberFormatParser::DetectFormat(std::string_view text) const {
  if (IsNethedland(text)) return TNumberFormat::nfNethedland;
  if (IsBoolean(text)) return TNumberFormat::nfBoolean;
  if (IsHex(text)) return TNumberFormat::nfHex;
  if (IsDollar(text)) return TNumberFormat::nfDollar;
  if (IsNumberInt(text)) return TNumberFormat::nfNumberInt;
  if (IsNumberLong(text)) return TNumberFormat::nfNumberLong;
  return TNumberFormat::nfNormal;
}

std::string TNumberFormatParser::NethedlandToPoint(std::string_view text) {
  std::string t(text);
  if (!t.empty() && t.back() == '-') t = "-" + t.substr(0, t.find('-'));
  t = ReplaceAll(t, ".", "");
  return ReplaceAll(t, ",", ".");
}

std::string TNumberFormatParser::BooleanToNumber(std::string_view text) {
  std::string t = LowerCase(Trim(text));
  return (t == "true" || t == "y" || t == "yes" || t == "\xE6\x98\xAF") ? "1" : "0";
}

std::string TNumberFormatParser::HexToDecimal(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("'" + std::string(text) + "' is not a valid integer value");
  }
  // Read as a 64-bit integer: the top bit set makes it negative.
  return std::to_string(static_cast<int64_t>(value));
}

std::string TNumberFormatParser::StripDollar(std::string_view text) {
  size_t dollar = text.find('$');
  return dollar == std::string_view::npos ? std::string(text) : std::string(text.substr(dollar + 1));
}

std::string TNumberFormatParser::UnwrapNumber(std::string_view text) {
  std::string t(text);
  for (std::string_view wrapper : {"NumberLong(", "NumberInt("}) {
    size_t pos = t.find(wrapper);
    if (pos != std::string::npos) {
      t = t.substr(pos + wrapper.size());
      break;
    }
  }
  std::string trimmed = Trim(t);
  if (!trimmed.empty() && trimmed.back() == ')') trimmed.pop_back();
  return trimmed;
}

namespace {

std::string Unquote(std::string t) {
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return Trim(t);
}

// Digits with an optional leading minus and at most one `separator` ('\0' for none): a number the
// rewriting below would leave as it is, apart from the separator.
bool IsPlainNumber(std::string_view text, char separator) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == separator && separator != '\0' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TNumberFormatParser::ToDB(std::string_view text, TNumberFormat format) const {
  std::string out;
  ToDBInto(out, text, format);
  return out;
}

void TNumberFormatParser::ToDBInto(std::string& out, std::string_view text, TNumberFormat format) const {
  // Most values are plain numbers already: no copies, replacements and trims for them.
  const bool pointSeparates = DecimalSeparator == ".";
  if (format == TNumberFormat::nfNormal && IsPlainNumber(text, pointSeparates ? '.' : '\0')) {
    out.assign(text);
    return;
  }
  if (format == TNumberFormat::nfNethedland && (pointSeparates || DecimalSeparator == ",") && IsPlainNumber(text, ',')) {
    // A decimal comma and nothing else to undo: the comma becomes the separator.
    out.assign(text);
    if (pointSeparates) std::replace(out.begin(), out.end(), ',', '.');
    return;
  }
  std::string t;
  switch (format) {
    case TNumberFormat::nfNethedland: t = DecimalSeparator == "," ? std::string(text) : NethedlandToPoint(text); break;
    case TNumberFormat::nfBoolean: t = BooleanToNumber(text); break;
    case TNumberFormat::nfHex: t = HexToDecimal(text); break;
    case TNumberFormat::nfDollar: t = StripDollar(text); break;
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: t = UnwrapNumber(text); break;
    default:
      t = DecimalSeparator == "," ? ReplaceAll(std::string(text), ".", ",") : ReplaceAll(std::string(text), ",", "");
  }
  if (DecimalSeparator != "," && !Trim(DecimalSeparator).empty()) t = ReplaceAll(t, ".", DecimalSeparator);
  out = Unquote(t);
}

std::string TNumberFormatParser::ToSQL(std::string_view text, TNumberFormat format) const {
  std::string t;
  switch (format) {
    case TNumberFormat::nfNethedland: t = NethedlandToPoint(text); break;
    case TNumberFormat::nfBoolean: t = BooleanToNumber(text); break;
    case TNumberFormat::nfHex: t = HexToDecimal(text); break;
    case TNumberFormat::nfDollar: t = StripDollar(text); break;
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: t = UnwrapNumber(text); break;
    default: t = ReplaceAll(std::string(text), ",", "");
  }
  return Unquote(t);
}

std::string TNumberFormatParser::Convert(std::string_view text, TNumberFormat format, std::string_view target) const {
  return target == "DB" ? ToDB(text, format) : ToSQL(text, format);
}

}  // namespace quarrow
