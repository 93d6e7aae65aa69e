#pragma once
// The INI file class every settings and session file goes through. Each write goes to disk at
// once (replacing the file atomically) and keeps the file's encoding (a Windows-1252 file only
// while its characters fit), line breaks, comments and foreign sections; reads see changes other
// writers made since. Values have no length limit.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniDocument.h"
#include "platform/TextEncoding.h"

namespace quarrow {

class TMyIniFile {
 public:
  explicit TMyIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback);
  // The value as written, without removing a pair of surrounding quotes: for lists whose items
  // carry their own quotes ("order lines","x y").
  std::string ReadRawString(std::string_view section, std::string_view key, std::string_view fallback);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // A malformed or missing number yields `fallback`.
  int ReadInteger(std::string_view section, std::string_view key, int fallback);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Any non-zero number is true; written as "1"/"0".
  bool ReadBool(std::string_view section, std::string_view key, bool fallback);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section);
  bool ValueExists(std::string_view section, std::string_view key);
  std::vector<std::string> ReadSection(std::string_view section);
  std::vector<std::string> ReadSections();
  std::vector<std::string> ReadSectionValues(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

  // Between BeginUpdate and the matching EndUpdate writes are collected and go to disk as one
  // atomic replacement, so a failure halfway through a group of keys leaves the file as it was.
  // CancelUpdate drops the collected writes.
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();

  // Encoding of the file as last read (UTF-8 without byte-order mark for a new file).
  TextEncoding Encoding();

 private:
  struct FileStamp {
    bool exists = false;
    long long size = 0, modifiedNs = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  FileStamp CurrentStamp() const;
  const IniDocument& Document();
  void Save();

  std::string fileName_;
  IniDocument document_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  FileStamp stamp_;
  bool loaded_ = false;
  int updateDepth_ = 0;
  bool pending_ = false;
};

// Groups the writes of a scope into one atomic file replacement; an exception leaving the scope
// drops them, so the file keeps its previous content.
class TIniUpdateScope {
 public:
  explicit TIniUpdateScope(TMyIniFile& ini) : ini_(ini), exceptions_(std::uncaught_exceptions()) { ini_.BeginUpdate(); }
  ~TIniUpdateScope() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      ini_.CancelUpdate();
    } else {
      ini_.EndUpdate();
    }
  }
  TIniUpdateScope(const TIniUpdateScope&) = delete;
  TIniUpdateScope& operator=(const TIniUpdateScope&) = delete;

 private:
  TMyIniFile& ini_;
  int exceptions_;
};

}  // namespace quarrow
