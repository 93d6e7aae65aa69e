#include "engine/UFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr size_t kFlushSize = 1 << 16;

std::string TwoDigits(int value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%.2d", value);
  return digits;
}

std::string ReplaceText(std::string text, std::string_view placeholder, const std::string& value) {
  for (size_t pos = 0; (pos = LowerCase(text).find(placeholder, pos)) != std::string::npos; pos += value.size()) {
    text.replace(pos, placeholder.size(), value);
  }
  return text;
}

}  // namespace

void TFileWriter::InitBySourceTableStruct(const TTableStruct& source) {
  SourceName = source.TableName;
  SourceFieldNames = source.FieldNames;
  SourceFieldKinds.clear();
  for (const auto& name : source.FieldNames) SourceFieldKinds[name] = source.FieldKind(name);
  if (OutputFieldNames.empty()) OutputFieldNames = source.FieldNames;
}

void TFileWriter::SetEncoding(const std::string& encoding) {
  encoding_ = encoding;
  // UTF-16 only when named ("Unicode" is Windows' name for it); no encoding named is UTF-8.
  if (encoding == "Unicode Big Endian") {
    textEncoding_ = TextEncoding::Utf16BE;
  } else if (encoding == "Unicode") {
    textEncoding_ = TextEncoding::Utf16LE;
  } else {
    textEncoding_ = TextEncoding::Utf8;
  }
}

void TFileWriter::SetFileName(const std::string& name) {
  fileNameAsGiven_ = name;
  fileName_ = name;
  if (name.find('#') == std::string::npos) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  fileName_ = ReplaceText(fileName_, "#yyyy#", std::to_string(local.tm_year + 1900));
  fileName_ = ReplaceText(fileName_, "#mm#", TwoDigits(local.tm_mon + 1));
  fileName_ = ReplaceText(fileName_, "#dd#", TwoDigits(local.tm_mday));
  fileName_ = ReplaceText(fileName_, "#hh#", TwoDigits(local.tm_hour));
  fileName_ = ReplaceText(fileName_, "#mi#", TwoDigits(local.tm_min));
  fileName_ = ReplaceText(fileName_, "#ss#", TwoDigits(local.tm_sec));
}

void TFileWriter::EnsureFolder() const {
  std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowFileError("Cannot create folder", folder.string(), error.value());
}

TFlatFileWriter::~TFlatFileWriter() {
  try {
    Flush();
  } catch (const std::exception&) {
    // The file is closed either way; what could not be written is lost with the error already gone.
  }
}

void TFlatFileWriter::OpenFile() {
  file_.Reset();
  pending_.clear();
  EnsureFolder();
  if (FileExists(fileName_)) {
    std::string backup = fileName_ + ".bak";
    if (FileExists(backup)) ::unlink(backup.c_str());
    if (::rename(fileName_.c_str(), backup.c_str()) != 0) ThrowFileError("Cannot keep a backup of", fileName_, errno);
  }
  UniqueFd fd(::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) ThrowFileError("Cannot create", fileName_, errno);
  // Other writers are kept out while the file is being written.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) ThrowFileError("Cannot lock", fileName_, errno);
  file_ = std::move(fd);
  if (encoding_ == "UTF-8 + BOM") pending_ += "\xEF\xBB\xBF";
  if (encoding_ == "Unicode") pending_ += "\xFF\xFE";
  if (encoding_ == "Unicode Big Endian") pending_ += "\xFE\xFF";
}

void TFlatFileWriter::WriteText(std::string_view text) {
  AppendEncodedText(pending_, text, textEncoding_);
  if (pending_.size() >= kFlushSize) Flush();
}

void TFlatFileWriter::Flush() {
  if (!file_ || pending_.empty()) return;
  size_t written = 0;
  while (written < pending_.size()) {
    ssize_t n = ::write(file_.get(), pending_.data() + written, pending_.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Cannot write", fileName_, errno);
    }
    written += static_cast<size_t>(n);
  }
  pending_.clear();
}

void TFlatFileWriter::AfterWork() {
  Flush();
  if (file_ && ::fsync(file_.get()) != 0) ThrowFileError("Cannot write", fileName_, errno);
  file_.Reset();
}

}  // namespace quarrow
