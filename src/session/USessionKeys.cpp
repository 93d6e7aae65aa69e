/*
 * Turns values into the text forms session files use and back: pipe lists, quoted comma lists, and
 * line breaks kept as a mark. It also reads and checks values and raises errors that name the
 * session file and key. Reading a quoted comma list gives back the items JoinQuotedCommaList
 * wrote, including empty ones.
 */
#include "session/USessionKeys.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {
constexpr std::string_view kLineBreakMark = "{<br>}";
}

std::vector<std::string> SplitPipeList(std::string_view value) {
  std::string_view trimmed = TrimView(value);
  // A blank value gives no parts rather than one empty part. "a||b" still gives three parts, the
  // middle one empty.
  if (trimmed.empty()) return {};
  return SplitString(trimmed, "|");
}

std::string JoinPipeList(const std::vector<std::string>& parts) { return JoinStrings(parts, "|"); }

namespace {

// Any byte up to the space counts, so tabs, CR, LF and NUL do; bytes from 0x80 up do not.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view item) {
  for (char c : item) {
    if (IsBlankOrControl(c) || c == '"' || c == ',') return true;
  }
  return false;
}

}  // namespace

std::string JoinQuotedCommaList(const std::vector<std::string>& items) {
  // A lone empty item is written as "" so it reads back as one empty item; an empty text reads as
  // no items.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    if (NeedsQuotes(items[i])) {
      // An item such as say "hi" is written as "say ""hi""", quoted because of its blank and
      // quotes.
      text += '"' + ReplaceAll(items[i], "\"", "\"\"") + '"';
    } else {
      text += items[i];
    }
  }
  return text;
}

std::vector<std::string> SplitQuotedCommaList(std::string_view text) {
  std::vector<std::string> items;
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < text.size() && IsBlankOrControl(text[p])) ++p;
  };
  skipBlanks();
  while (p < text.size()) {
    std::string item;
    // A quoted item ends at a single quote; with no closing quote it takes the rest of the text.
    if (text[p] == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          if (p + 1 < text.size() && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      size_t start = p;
      while (p < text.size() && !IsBlankOrControl(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < text.size() && text[p] == ',') {
      // A comma at the very end adds a last empty item: "a," gives "a" and "". An inner ",," gives
      // an empty item when the loop reads it.
      if (p + 1 == text.size()) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

std::string EncodeLineBreaks(std::string_view text) {
  // CR LF, then any lone LF or CR, so that no line break reaches the INI line.
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // CR LF makes one mark: "a\r\nb" becomes "a{<br>}b", while "a\n\rb" gives two marks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += kLineBreakMark;
    } else if (text[i] == '\n') {
      result += kLineBreakMark;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Any "{<br>}" that was in the text itself also comes back as CR LF.
std::string DecodeLineBreaks(std::string_view text) { return ReplaceAll(std::string(text), kLineBreakMark, "\r\n"); }

void RaiseSessionKeyError(const TMyIniFile& ini, std::string_view key, std::string_view message) {
  throw std::runtime_error(std::string(message) + " (session file \"" + ini.FileName() + "\", key \"" +
                           std::string(key) + "\")");
}

void RequireListableName(const TMyIniFile& ini, std::string_view key, std::string_view name,
                         std::string_view separators) {
  // Line breaks are always refused as well as the given separators; only the first offending
  // character is named.
  const size_t at = name.find_first_of(std::string(separators) + "\r\n");
  if (at == std::string_view::npos) return;
  const std::string what = name[at] == '\r' || name[at] == '\n' ? "a line break" : "\"" + std::string(1, name[at]) + "\"";
  RaiseSessionKeyError(ini, key, "The name \"" + std::string(name) + "\" cannot be kept in a session file: it holds " + what);
}

std::string ReadStringWithFallback(TMyIniFile& ini, std::string_view section, std::string_view key,
                                   std::string_view fallbackKey) {
  // A key that is present wins even with an empty value, so the fallback key is read only when the
  // key is missing.
  if (ini.ValueExists(section, key)) return ini.ReadString(section, key, "");
  return ini.ReadString(section, fallbackKey, "");
}

int ReadStrictInteger(TMyIniFile& ini, std::string_view section, std::string_view key, int fallback) {
  if (!ini.ValueExists(section, key)) return fallback;
  std::string value = ini.ReadString(section, key, "");
  try {
    // A conversion error's message is raised again with the file and the key named.
    // RaiseSessionKeyError never returns.
    return StrToInt(value);
  } catch (const std::exception& error) {
    RaiseSessionKeyError(ini, key, error.what());
  }
}

}  // namespace quarrow
