#pragma once
// Named loggers with appenders, the memory logs behind the error report, and the small text-file
// helpers that log files, bad-row files and session dumps share.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

enum TLogLevel : int { kLogDebug = 0, kLogInfo = 1, kLogWarn = 2, kLogError = 3, kLogFatal = 4 };

// "[debug]\t" ... "[fatal]\t"; any other level is tagged as debug.
std::string_view LogLevelPrefix(int level);

// Current local time as "yyyy-mm-dd hh:mm:ss:zzz", the colons in the locale's time separator.
std::string LogTimeStamp();

class TLogAppender {
 public:
  virtual ~TLogAppender() = default;
  int Level = kLogDebug;
  // Receives the already prefixed message.
  virtual void Append(const std::string& text) = 0;
};

// Appends each message as one time-stamped line; an empty FileName writes nothing.
class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string fileName) : FileName(std::move(fileName)) {}
  std::string FileName;
  void Append(const std::string& text) override;
};

class TMemoryLogAppender : public TLogAppender {
 public:
  explicit TMemoryLogAppender(size_t maxLength = 0) : MaxLength(maxLength) {}
  std::vector<std::string> Lines;
  size_t MaxLength;  // characters; 0 means no cap
  void Append(const std::string& text) override;
  // The lines joined by "\n", with a final "\n" when not empty.
  std::string GetText() const;
  void Clear() { Lines.clear(); }

 private:
  int appendCount_ = 0;
};

// Does not own its appenders: whoever creates one removes it before freeing it. Appenders may be
// added and removed from any thread while others log; once RemoveAppender returns, the appender
// is not called again and may be freed.
class TLogger {
 public:
  explicit TLogger(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void AddAppender(TLogAppender* appender);
  void RemoveAppender(TLogAppender* appender);
  void Log(int level, std::string_view text);
  void Debug(std::string_view text) { Log(kLogDebug, text); }
  void Info(std::string_view text) { Log(kLogInfo, text); }
  void Error(std::string_view text) { Log(kLogError, text); }

 private:
  std::string name_;
  std::vector<TLogAppender*> appenders_;
};

// The process-wide registry of loggers, names compared without regard to case.
class TLog {
 public:
  static TLogger& GetLogger(std::string_view name);
  static TLogger& Global() { return GetLogger("Global"); }
};

// The debug memory log attached to "Global" for the whole process.
class TDebugHelper {
 public:
  static constexpr size_t kDebugLogMaxLength = 524288;
  static std::string GetDebugLog();
  static void ClearDebugLog();
  static TMemoryLogAppender& DebugLog();
};

// The error memory log of the windowed mode; ReportIfErrors shows what it caught.
class TExceptionStat {
 public:
  static constexpr size_t kErrorLogMaxLength = 1024;
  // Creates the error memory log and attaches it to "Global".
  static void Start();
  static void Stop();
  static TMemoryLogAppender* ErrorLog();
  // Shows `message` with the caught errors when there are any, then clears them.
  static void ReportIfErrors(std::string_view message);
};

// Appends "[" + time stamp + "] " + text + line break under one process-wide lock; nothing when
// `file` is empty. Raises the failing call's error text when the file cannot be written. A file
// that is a terminal gets control characters escaped (TerminalText).
void AppendLine(const std::string& file, std::string_view text);
// "[stamp] text\n", as AppendLine writes it.
std::string StampedLine(std::string_view stamp, std::string_view text);
// Appends lines made by StampedLine in one piece, so that no other writer's line falls among them.
void AppendLines(const std::string& file, std::string_view lines);
// Appends text and a line break, no time stamp.
void AppendTextLine(std::string_view text, const std::string& file);
// Replaces the whole file with text and a line break.
void WriteTextFile(std::string_view text, const std::string& file);
// Writes an empty line into `file`; returns "" on success, the error text otherwise.
std::string TryWriteFile(const std::string& file);

}  // namespace quarrow
