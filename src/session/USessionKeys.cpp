#include "session/USessionKeys.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {
constexpr std::string_view kLineBreakMark = "{<br>}";
}

std::vector<std::string> SplitPipeList(std::string_view value) {
  std::string_view trimmed = TrimView(value);
  if (trimmed.empty()) return {};
  return SplitString(trimmed, "|");
}

std::string JoinPipeList(const std::vector<std::string>& parts) { return JoinStrings(parts, "|"); }

std::string EncodeLineBreaks(std::string_view text) {
  // CR LF, then any lone LF or CR, so that no line break reaches the INI line.
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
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

std::string DecodeLineBreaks(std::string_view text) { return ReplaceAll(std::string(text), kLineBreakMark, "\r\n"); }

void RaiseSessionKeyError(const TMyIniFile& ini, std::string_view key, std::string_view message) {
  throw std::runtime_error(std::string(message) + " (session file \"" + ini.FileName() + "\", key \"" +
                           std::string(key) + "\")");
}

std::string ReadStringWithFallback(TMyIniFile& ini, std::string_view section, std::string_view key,
                                   std::string_view fallbackKey) {
  if (ini.ValueExists(section, key)) return ini.ReadString(section, key, "");
  return ini.ReadString(section, fallbackKey, "");
}

int ReadStrictInteger(TMyIniFile& ini, std::string_view section, std::string_view key, int fallback) {
  if (!ini.ValueExists(section, key)) return fallback;
  std::string value = ini.ReadString(section, key, "");
  try {
    return StrToInt(value);
  } catch (const std::exception& error) {
    RaiseSessionKeyError(ini, key, error.what());
  }
}

}  // namespace quarrow
