#include "base/ULog.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/UErrorReport.h"
#include "platform/FileSystem.h"
#include "platform/LocaleInfo.h"
#include "platform/TerminalText.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string_view LogLevelPrefix(int level) {
  switch (level) {
    case kLogInfo: return "[info]\t";
    case kLogWarn: return "[warn]\t";
    case kLogError: return "[error]\t";
    case kLogFatal: return "[fatal]\t";
    default: return "[debug]\t";
  }
}

std::string LogTimeStamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const std::string& sep = CurrentLocale().timeSeparator;
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  char part[8];
  std::string stamp = date;
  auto two = [&](int value) {
    std::snprintf(part, sizeof part, "%02d", value);
    stamp += part;
  };
  two(local.tm_hour);
  stamp += sep;
  two(local.tm_min);
  stamp += sep;
  two(local.tm_sec);
  stamp += sep;
  std::snprintf(part, sizeof part, "%03d", static_cast<int>(now.tv_usec / 1000));
  stamp += part;
  return stamp;
}

namespace {

std::mutex& AppendLineMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void TFileLogAppender::Append(const std::string& text) { AppendLine(FileName, text); }

void TMemoryLogAppender::Append(const std::string& text) {
  Lines.push_back(LogTimeStamp() + "\t" + text);
  if (MaxLength == 0) return;
  if (appendCount_ < 1000) {
    ++appendCount_;
    return;
  }
  appendCount_ = 0;
  std::string all = GetText();
  if (all.size() <= MaxLength) return;
  size_t cut = all.size() - (MaxLength - 6);
  // Never start inside a UTF-8 sequence.
  while (cut < all.size() && (static_cast<unsigned char>(all[cut]) & 0xC0) == 0x80) ++cut;
  std::string kept = "......" + all.substr(cut);
  Lines = SplitLines(kept);
}

std::string TMemoryLogAppender::GetText() const {
  std::string text;
  for (const auto& line : Lines) {
    text += line;
    text += '\n';
  }
  return text;
}

namespace {
// Items converted at once log from several threads; appenders (memory logs among them) see one
// line at a time. The same lock guards the appender lists, so that an appender removed is not in
// the middle of a line and is never called afterwards. Recursive: an appender may log, or remove
// itself, while it appends.
std::recursive_mutex& LoggingMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
}  // namespace

void TLogger::AddAppender(TLogAppender* appender) {
  std::lock_guard lock(LoggingMutex());
  appenders_.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard lock(LoggingMutex());
  appenders_.erase(std::remove(appenders_.begin(), appenders_.end(), appender), appenders_.end());
}

void TLogger::Log(int level, std::string_view text) {
  std::lock_guard lock(LoggingMutex());
  // By index: an appender that removes itself (or adds another) while it appends changes the list.
  size_t i = 0;
  while (i < appenders_.size()) {
    TLogAppender* appender = appenders_[i];
    if (level >= appender->Level) {
      std::string message(LogLevelPrefix(level));
      message += text;
      appender->Append(message);
    }
    if (i < appenders_.size() && appenders_[i] == appender) ++i;  // else it removed itself
  }
}

TLogger& TLog::GetLogger(std::string_view name) {
  // Loggers live to process end, so references handed out stay valid.
  std::lock_guard lock(LoggingMutex());
  static std::vector<std::unique_ptr<TLogger>> loggers;
  for (auto& logger : loggers) {
    if (SameText(logger->Name(), name)) return *logger;
  }
  loggers.push_back(std::make_unique<TLogger>(std::string(name)));
  return *loggers.back();
}

TMemoryLogAppender& TDebugHelper::DebugLog() {
  static TMemoryLogAppender* log = [] {
    static TMemoryLogAppender appender(kDebugLogMaxLength);
    appender.Level = kLogDebug;
    TLog::Global().AddAppender(&appender);
    return &appender;
  }();
  return *log;
}

// Under the logging lock: other threads append to it as they log.
std::string TDebugHelper::GetDebugLog() {
  std::lock_guard lock(LoggingMutex());
  return DebugLog().GetText();
}
void TDebugHelper::ClearDebugLog() {
  std::lock_guard lock(LoggingMutex());
  DebugLog().Clear();
}

namespace {
std::unique_ptr<TMemoryLogAppender>& ErrorMemoryLog() {
  static std::unique_ptr<TMemoryLogAppender> log;
  return log;
}
}  // namespace

void TExceptionStat::Start() {
  if (ErrorMemoryLog()) return;
  ErrorMemoryLog() = std::make_unique<TMemoryLogAppender>(kErrorLogMaxLength);
  ErrorMemoryLog()->Level = kLogError;
  TLog::Global().AddAppender(ErrorMemoryLog().get());
}

void TExceptionStat::Stop() {
  if (!ErrorMemoryLog()) return;
  TLog::Global().RemoveAppender(ErrorMemoryLog().get());
  ErrorMemoryLog().reset();
}

TMemoryLogAppender* TExceptionStat::ErrorLog() { return ErrorMemoryLog().get(); }

void TExceptionStat::ReportIfErrors(std::string_view message) {
  TMemoryLogAppender* log = ErrorLog();
  if (log == nullptr || log->GetText().empty()) return;
  ShowErrorReport(message, log->GetText());
  log->Clear();
}

std::string StampedLine(std::string_view stamp, std::string_view text) {
  std::string line;
  line.reserve(stamp.size() + text.size() + 4);
  line += '[';
  line += stamp;
  line += "] ";
  line += text;
  line += '\n';
  return line;
}

void AppendLines(const std::string& file, std::string_view lines) {
  if (file.empty() || lines.empty()) return;
  std::lock_guard lock(AppendLineMutex());
  UniqueFd fd = OpenForAppend(file);
  // A log shown on a terminal (logfile=/dev/tty) must not let a name drive it; a file keeps the
  // text as it was.
  if (IsTerminal(fd.get())) {
    WriteAll(fd.get(), TerminalText(lines), file);
  } else {
    WriteAll(fd.get(), lines, file);
  }
}

void AppendLine(const std::string& file, std::string_view text) {
  if (file.empty()) return;
  AppendLines(file, StampedLine(LogTimeStamp(), text));
}

void AppendTextLine(std::string_view text, const std::string& file) {
  if (file.empty()) return;
  std::string line(text);
  line += '\n';
  AppendToFile(file, line);
}

void WriteTextFile(std::string_view text, const std::string& file) {
  if (file.empty()) return;
  std::string content(text);
  content += '\n';
  ReplaceFileContent(file, content);
}

std::string TryWriteFile(const std::string& file) {
  try {
    WriteTextFile("", file);
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace quarrow
