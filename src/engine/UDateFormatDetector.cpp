#include "engine/UDateFormatDetector.h"

#include <utility>

namespace quarrow {

const std::vector<std::string>& DateFormatList() {
  static const std::vector<std::string> kFormats = {
      "mon dd yyyy hh:miAM", "mm/dd/yyyy", "yyyy.mm.dd", "dd/mm/yyyy", "dd.mm.yyyy", "dd-mm-yyyy", "dd mon yyyy",
      "mon dd, yyyy", "hh24:mi:ss", "mon dd yyyy hh:mi:ss:fffAM", "mm-dd-yyyy", "yyyy/mm/dd", "yyyymmdd",
      "yyyymmddhh24miss", "dd mon yyyy hh24:mi:ss:fff", "hh24:mi:ss:fff", "hh24:mi:ss AM", "yyyy-mm-dd hh24:mi:ss",
      "yyyy-mm-dd hh24:mi", "yyyymmdd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss.f", "yyyy-mm-dd hh24:mi:ss.ff",
      "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-ddThh24:mi:ss.fff", "yyyy.mm.dd hh24:mi:ss.fff", "yyyy mm dd hh24:mi:ss",
      "mm/dd/yy", "yy.mm.dd", "dd/mm/yy", "dd.mm.yy", "dd-mm-yy", "dd mon yy", "mon dd, yy", "mm-dd-yy", "yy/mm/dd",
      "yymmdd", "yyyymm", "yyyy-mm", "mm/dd/yy hh:mi:ss AM", "yyyy-mm-dd", "dd/mm/yyyy hh24:mi:ss",
      "mm.dd.yyyy hh24.mi.ss", "yyyy/mm/dd hh24:mi", "dd/mm/yyyy hh24:mi", "dd-mon-yy", "yyyy/mm/dd AM hh:mi:ss",
      "yyyy-mm-dd AM hh:mi:ss", "yyyy-mm-dd-hh24.mi.ss.ffffff", "yyyy-mm-dd hh24:mi:ss.ffffff",
      "yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy-mm-dd hh24:mi:ss.fffffffff", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
      "yyyy-mm-dd hh24:mi:ss.ffffffTZR", "dy, dd mon yyyy", "dy, dd mon yyyy hh24:mi:ss TZR",
      "dy mon dd yyyy hh24:mi:ss GMTTZR", "dy mon dd hh24:mi:ss TZR yyyy", "ISODate", "yyyy-mm-dd hh24:mi:ssTZR",
      "yyyy-mm-dd hh24:mi:ssZ", "yyyy-mm-ddThh24:mi:ssZ", "yyyy-mm-ddThh24:mi:ss.fffZ", "yyyy-mm-ddThh24:mi:ss.ffffffZ",
      "yyyy-mm-ddThh24:mi:ss.ffffff", "yyyy-mm-ddThh24:mi:ss", "yyyy-mm-ddThh24:mi:ssTZR", "yyyy-mm-ddThh24:mi:ss.fffTZR",
      "dd.mm.yyyy.", "dd.mm.yyyy. hh24:mi:ss", "dd.mm.yyyy hh24:mi:ss", "yyyy/mm/dd hh24:mi:ss", "mm/dd/yy hh24:mi:ss",
      "dd-mm-yy hh24:mi", "mm/dd/yyyy hh:mi:ss AM", "dd/mm/yyyy hh:mi:ss AM", "mm/dd/yy hh:mi AM", "dd/mm/yyyy hh24.mi",
      "yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss", "yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss",
      "yyyy:mm:dd hh24:mi:ssTZR", "yyyy-mm-dd hh24:mi:ss UTC", "Excel Time", "Excel Date", "Excel DateTime"};
  return kFormats;
}

namespace {

struct Token {
  std::string_view text;
  std::string_view regex;
  std::string_view key;  // empty: the expression has no group of its own
  bool isDate = false;
};

constexpr Token kTokens[] = {
    {"yyyy", "(\\d{4})", kYear4Key, true},
    {"yy", "(\\d{2})", kYear2Key, true},
    {"mon", "([^\\d\\s\\-\\\\]*)", kMonthNameKey, true},
    {"mm", "(1[0-2]|0?[0-9])", kMonthKey, true},
    {"dd", "([1|2][0-9]|3[0-1]|0?[0-9])", kDayKey, true},
    {"dy", "\\w{3}", "", false},
    {"hh24", "(2[0-4]|1[0-9]|0?[0-9])", kHourKey, false},
    {"hh", "(2[0-4]|1[0-9]|0?[0-9])", kHourKey, false},
    {"mi", "([0-5]?[0-9])", kMinuteKey, false},
    {"ss", "(0?[0-9]|[1-5][0-9])", kSecondKey, false},
    {"fffffffff", "(\\d{9})", "F9_REG", false},
    {"fffffff", "(\\d{7})", "F7_REG", false},
    {"ffffff", "(\\d{6})", "F6_REG", false},
    {"fff", "(\\d{3})", "F3_REG", false},
    {"ff", "(\\d{2})", "F2", false},
    {"f", "(\\d)", "F1", false},
    {"AM", "([^\\d\\s]*)", "AM", false},
    {"TZR", "[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?", "TZR", false},
    {"GMT", "(GMT)", "GMT", false},
    {"UTC", "(UTC)", "UTC", false},
};

TDateFormatEntry Build(const std::string& format) {
  TDateFormatEntry entry{format, "^", {}, TRegex("^$")};
  // Formats whose date tokens follow each other with nothing between take the 2-digit month
  // and day expressions.
  std::vector<std::pair<const Token*, size_t>> parts;
  size_t i = 0;
  std::vector<std::string> literals;
  while (i < format.size()) {
    const Token* found = nullptr;
    for (const auto& t : kTokens) {
      if (format.compare(i, t.text.size(), t.text) == 0) {
        found = &t;
        break;
      }
    }
    if (found != nullptr) {
      parts.emplace_back(found, i);
      i += found->text.size();
    } else {
      parts.emplace_back(nullptr, i);
      ++i;
    }
  }
  for (size_t p = 0; p < parts.size(); ++p) {
    const Token* token = parts[p].first;
    if (token == nullptr) {
      char c = format[parts[p].second];
      if (c == ' ') {
        entry.pattern += "\\s+";
      } else if (c == '.') {
        entry.pattern += "\\.";
      } else {
        entry.pattern += c;
      }
      continue;
    }
    bool adjacentDate = (p > 0 && parts[p - 1].first != nullptr && parts[p - 1].first->isDate) ||
                        (p + 1 < parts.size() && parts[p + 1].first != nullptr && parts[p + 1].first->isDate);
    std::string_view regex = token->regex;
    std::string_view key = token->key;
    if (token->text == "mm" && (adjacentDate || format == "yyyy-mm")) {
      regex = "(1[0-2]|0[0-9])";
      key = kMonth2Key;
    } else if (token->text == "dd" && adjacentDate) {
      regex = "([1|2][0-9]|3[0-1]|0[0-9])";
      key = kDay2Key;
    }
    entry.pattern += regex;
    if (token->text == "TZR") {
      entry.keys.emplace_back("TZR_H");
      entry.keys.emplace_back("TZR_M");
    } else if (!key.empty()) {
      entry.keys.emplace_back(key);
    }
  }
  entry.pattern += "$";
  return entry;
}

}  // namespace

TDateFormatDetector::TDateFormatDetector() {
  for (const auto& format : DateFormatList()) {
    TDateFormatEntry entry{format, "", {}, TRegex("^$")};
    if (format == "yyyymmdd") {
      entry = {format, "^(19|20)(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$",
               {"CENTURY", std::string(kYear2Key), std::string(kMonth2Key), std::string(kDay2Key)}, TRegex("^$")};
    } else if (format == "ISODate") {
      entry = {format, "^ISODATE", {}, TRegex("^$")};
    } else if (format == "Excel Time") {
      entry = {format, "^0\\.(\\d*)$", {"FRACTION"}, TRegex("^$")};
    } else if (format == "Excel Date") {
      entry = {format, "^(\\d{1,5})$", {"DAYS"}, TRegex("^$")};
    } else if (format == "Excel DateTime") {
      entry = {format, "^(\\d{1,5})\\.(\\d*)$", {"DAYS", "FRACTION"}, TRegex("^$")};
    } else {
      entry = Build(format);
      if (format == "yyyy.mm.dd hh24:mi:ss.fff") {
        // The two full stops of the date part stand unescaped and match any character.
        for (int k = 0; k < 2; ++k) entry.pattern.erase(entry.pattern.find("\\."), 1);
      }
    }
    entry.regex = TRegex(entry.pattern);
    entries_.push_back(std::move(entry));
  }
}

const TDateFormatDetector& TDateFormatDetector::Instance() {
  static const TDateFormatDetector detector;
  return detector;
}

const TDateFormatEntry* TDateFormatDetector::Find(std::string_view format) const {
  for (const auto& entry : entries_) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

}  // namespace quarrow
