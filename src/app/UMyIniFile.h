#pragma once
// The INI file class every settings and session file goes through. Each write goes to disk at
// once (replacing the file atomically) and keeps the file's encoding, line breaks, comments and
// foreign sections; reads see changes other writers made since. Values have no length limit.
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
};

}  // namespace quarrow
