#include "engine/UMsSqlDateFormatParser.h"

#include <map>

#include "engine/UDateFormatDetector.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!current.empty()) words.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) words.push_back(current);
  return words;
}

// The text after the first blank run.
std::string AfterFirstBlank(const std::string& text) {
  size_t space = text.find_first_of(" \t");
  if (space == std::string::npos) return {};
  return Trim(text.substr(space));
}

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to, int times = 1) {
  size_t pos = 0;
  for (int i = 0; i < times; ++i) {
    pos = text.find(from, pos);
    if (pos == std::string::npos) break;
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

}  // namespace

TMsSqlDateFormatParser::TMsSqlDateFormatParser() { Build(); }
TMsSqlDateFormatParser::TMsSqlDateFormatParser(const LocaleFacts& locale) : TDateFormatParser(locale) { Build(); }

std::string TMsSqlDateFormatParser::DisplayForm(std::string_view format) const {
  return ReplaceAll(ReplaceAll(std::string(format), "hh24", "hh"), "f", "n");
}

void TMsSqlDateFormatParser::RegisterNativeFormats() {
  // The formats that write day and month as numbers first are read by the base parser in their
  // column's order (RewriteDayMonth) and need no rewriting here.
  nativeFormats_ = {"yy.mm.dd", "yy/mm/dd", "yyyy_mm_dd_hh24:mi:ss", "yyyy_mm_dd hh24:mi:ss", "yyyy mm dd hh24:mi:ss", "yyyy_mm_dd hh24_mi_ss",
                    "yyyymmddhh24miss", "yyyymm", "yyyy-mm", "yyyy:mm:dd", "yyyy:mm:dd hh24:mi:ss",
                    "yyyy:mm:dd hh24:mi:ssTZR", "yyyy-mm-dd-hh24.mi.ss.ffffff", "yyyy/mm/dd AM hh:mi:ss",
                    "dd mon yy", "dd-mon-yy",
                    "dd mon yyyy", "dd mon yyyy hh24:mi:ss:fff", "dy mon dd yyyy hh24:mi:ss GMTTZR",
                    "dd/mon/yyyy:hh24:mi:ss TZR", "yyyy-mm-dd hh24:mi:ss UTC", "dy, dd mon yyyy",
                    "dy, dd mon yyyy hh24:mi:ss TZR", "dy mon dd hh24:mi:ss TZR yyyy",
                    // Month first: turning only the name into a number ("3 16, 2021") would leave a
                    // text no server reads, so these are reordered to year-month-day as well.
                    "mon dd, yyyy", "mon dd, yy", "mon dd yyyy hh:miAM", "mon dd yyyy hh:mi:ss:fffAM"};
}

void TMsSqlDateFormatParser::RewriteNative() {
  const std::string& f = Format;
  std::string value = Trim(Current);
  // Groups of the value by token key, for the formats whose parts are reordered: reading the
  // groups instead of fixed positions keeps single-digit days and months right.
  std::map<std::string, std::string> g;
  if (const TDateFormatEntry* entry = TDateFormatDetector::Instance().Find(f)) {
    if (auto groups = entry->regex.Match(UpperCase(value))) {
      for (size_t i = 0; i < groups->size() && i < entry->keys.size(); ++i) g.emplace(entry->keys[i], (*groups)[i]);
    } else if (f != "dd/mon/yyyy:hh24:mi:ss TZR") {
      return;  // not in its format: the destination will say what is wrong
    }
  }
  auto key = [&](std::string_view a, std::string_view b = {}) {
    auto it = g.find(std::string(a));
    if (it != g.end() && !it->second.empty()) return it->second;
    if (!b.empty()) {
      it = g.find(std::string(b));
      if (it != g.end()) return it->second;
    }
    return std::string();
  };
  std::string year4 = key(kYear4Key);
  std::string year2 = key(kYear2Key);
  std::string month = key(kMonthKey, kMonth2Key);
  std::string monthName = key(kMonthNameKey);
  std::string day = key(kDayKey, kDay2Key);
  std::vector<std::string> words = Words(value);

  if (f == "yy.mm.dd" || f == "yy/mm/dd") {
    Current = month + "-" + day + "-20" + year2;
  } else if (f == "yyyy_mm_dd_hh24:mi:ss") {
    Current = ReplaceFirst(ReplaceFirst(value, "_", "-", 2), "_", " ");
  } else if (f == "yyyy_mm_dd hh24:mi:ss") {
    Current = ReplaceFirst(value, "_", "-", 2);
  } else if (f == "yyyy mm dd hh24:mi:ss") {
    Current = words[0] + "-" + words[1] + "-" + words[2] + " " + (words.size() > 3 ? words[3] : std::string());
  } else if (f == "yyyy_mm_dd hh24_mi_ss") {
    Current = ReplaceFirst(ReplaceFirst(value, "_", "-", 2), "_", ":", 2);
  } else if (f == "yyyymmddhh24miss") {
    Current = year4 + "-" + month + "-" + day + " " + key(kHourKey) + ":" + key(kMinuteKey) + ":" + key(kSecondKey);
  } else if (f == "yyyymm") {
    Current = year4 + "-" + month + "-01";
  } else if (f == "yyyy-mm") {
    Current = value + "-01";
  } else if (f == "yyyy:mm:dd") {
    Current = ReplaceAll(value, ":", "-");
  } else if (f == "yyyy:mm:dd hh24:mi:ss" || f == "yyyy:mm:dd hh24:mi:ssTZR") {
    Current = ReplaceAll(words[0], ":", "-") + " " + AfterFirstBlank(value);
  } else if (f == "yyyy-mm-dd-hh24.mi.ss.ffffff") {
    Current = year4 + "-" + month + "-" + day + " " + key(kHourKey) + ":" + key(kMinuteKey) + ":" + key(kSecondKey) +
              "." + key("F6_REG");
  } else if (f == "yyyy/mm/dd AM hh:mi:ss") {
    if (words.size() >= 3) Current = words[0] + " " + words[2] + " " + words[1];
  } else if (f == "dd mon yy" || f == "dd-mon-yy") {
    Current = "20" + year2 + "-" + monthName + "-" + day;
  } else if (f == "mon dd, yyyy") {
    Current = year4 + "-" + monthName + "-" + day;
  } else if (f == "mon dd, yy") {
    Current = "20" + year2 + "-" + monthName + "-" + day;
  } else if (f == "mon dd yyyy hh:miAM" || f == "mon dd yyyy hh:mi:ss:fffAM") {
    std::string time;
    for (size_t w = 3; w < words.size(); ++w) time += (time.empty() ? "" : " ") + words[w];
    Current = year4 + "-" + monthName + "-" + day + " " + time;
  } else if (f == "dd mon yyyy") {
    Current = year4 + "-" + monthName + "-" + day;
  } else if (f == "dd mon yyyy hh24:mi:ss:fff") {
    Current = year4 + "-" + monthName + "-" + day + " " + (words.size() > 3 ? words[3] : std::string());
  } else if (f == "dy mon dd yyyy hh24:mi:ss GMTTZR") {
    // The weekday and the zone stay for the steps that remove them.
    std::string time;
    for (size_t w = 4; w < words.size(); ++w) time += (time.empty() ? "" : " ") + words[w];
    Current = words[0] + " " + year4 + "-" + monthName + "-" + day + " " + ReplaceFirst(time, "GMT", "");
  } else if (f == "dd/mon/yyyy:hh24:mi:ss TZR") {
    Current = ReplaceFirst(value, ":", " ");
  } else if (f == "yyyy-mm-dd hh24:mi:ss UTC") {
    Current = Trim(ReplaceFirst(value, "UTC", ""));
  } else if (f == "dy, dd mon yyyy") {
    Current = year4 + "-" + monthName + "-" + day;
  } else if (f == "dy, dd mon yyyy hh24:mi:ss TZR") {
    std::string rest;
    for (size_t w = 4; w < words.size(); ++w) rest += " " + words[w];
    Current = year4 + "-" + monthName + "-" + day + rest;  // time and zone; the zone goes in PostProcess
  } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
    if (words.size() >= 6) Current = words[5] + "-" + words[1] + "-" + words[2] + " " + words[3] + " " + words[4];
  }
}

void TMsSqlDateFormatParser::PostProcess() {
  const auto& english = TDateLocaleTranslator::EnglishMonths();
  bool monthFormat = ContainsText(Format, "MON");
  // 1. Local month names to English.
  if (MonthCache.count(Format) != 0 || monthFormat) {
    bool found = false;
    for (const auto& local : Translator.LocalMonths) {
      found = found || (!local.empty() && ContainsText(Current, local));
    }
    if (found || MonthCache.count(Format) != 0) {
      MonthCache.insert(Format);
      for (size_t m = 0; m < 12; ++m) {
        const std::string& local = Translator.LocalMonths[m];
        if (local.empty()) continue;
        std::string lower = LowerCase(Current);
        size_t pos = lower.find(LowerCase(local));
        if (pos != std::string::npos) Current.replace(pos, local.size(), english[m]);
      }
    }
  }
  // 2. English month names to numbers.
  if (monthFormat) {
    Current = LowerCase(Current);
    for (size_t m = 0; m < 12; ++m) {
      size_t pos = Current.find(english[m]);
      if (pos != std::string::npos) Current.replace(pos, 3, std::to_string(m + 1));
    }
  }
  // 3. Local AM/PM designators.
  if (Format.find("AM") != std::string::npos) {
    const std::string& am = Translator.AmDesignator;
    const std::string& pm = Translator.PmDesignator;
    bool local = (!am.empty() && Current.find(am) != std::string::npos) || (!pm.empty() && Current.find(pm) != std::string::npos);
    if (AmPmCache.count(Format) != 0 || local) {
      AmPmCache.insert(Format);
      if (!am.empty() && am != "AM") Current = ReplaceFirst(Current, am, "AM");
      if (!pm.empty() && pm != "PM") Current = ReplaceFirst(Current, pm, "PM");
    }
  }
  // 4. ISODate("...") to the text between the quotes.
  if (Format.find("ISODate") != std::string::npos) {
    std::string lower = LowerCase(Current);
    size_t start = lower.find("isodate(\"");
    if (start != std::string::npos) {
      start += 9;
      size_t end = Current.find("\")", start);
      Current = Current.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
  }
  // 5. Zone offsets are the base parser's: kept, dropped or refused by the column (ApplyZoneOffset).
  // 6. A weekday still in front.
  if (Format.find("dy") != std::string::npos) {
    std::string t = Trim(Current);
    bool leadingWord = t.size() > 3 && std::isalpha(static_cast<unsigned char>(t[0])) &&
                       std::isalpha(static_cast<unsigned char>(t[1])) && std::isalpha(static_cast<unsigned char>(t[2])) &&
                       (t[3] == ',' || t[3] == ' ');
    if (leadingWord) {
      size_t cut = Format.find("dy,") != std::string::npos ? t.find(',') : t.find(' ');
      Current = Trim(t.substr(cut + 1));
    }
  }
}

}  // namespace quarrow
