#include "engine/UFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  pendingRows_ = 0;
  stored_ = {};
  try {
    EnsureFolder();
  } catch (const std::exception& error) {
    throw EItemAbort(error.what());
  }
  if (FileExists(fileName_)) {
    std::string backup = fileName_ + ".bak";
    if (FileExists(backup)) ::unlink(backup.c_str());
    if (::rename(fileName_.c_str(), backup.c_str()) != 0) ThrowFileError("Cannot keep a backup of", fileName_, errno);
  }
  UniqueFd fd(::open(fileName_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(FileMode)));
  if (!fd) throw EItemAbort(FileErrorText("Cannot create", fileName_, errno));
  // Other writers are kept out while the file is being written (a device or a pipe is no file
  // of ours to keep).
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    ThrowFileError("Cannot lock", fileName_, errno);
  }
  file_ = std::move(fd);
  if (encoding_ == "UTF-8 + BOM") pending_ += "\xEF\xBB\xBF";
  if (encoding_ == "Unicode") pending_ += "\xFF\xFE";
  if (encoding_ == "Unicode Big Endian") pending_ += "\xFE\xFF";
}

void TFlatFileWriter::WriteText(std::string_view text) {
  AppendEncodedText(pending_, text, textEncoding_);
  if (pending_.size() >= kFlushSize) Flush();
}

void TFlatFileWriter::WriteRow(std::string_view text, int record) {
  AppendEncodedText(pending_, text, textEncoding_);
  ++pendingRows_;
  lastPendingRecord_ = record;
  if (pending_.size() >= kFlushSize) Flush();
}

void TFlatFileWriter::Flush() {
  if (!file_ || pending_.empty()) return;
  size_t written = 0;
  while (written < pending_.size()) {
    ssize_t n = ::write(file_.get(), pending_.data() + written, pending_.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Rows of the buffer may have reached the file in part; the file is not written to again.
      if (written > 0 && pendingRows_ > 0) stored_.UncertainTo = lastPendingRecord_;
      file_.Reset();
      pending_.clear();
      pendingRows_ = 0;
      throw EItemAbort(FileErrorText("Cannot write", fileName_, error));
    }
    written += static_cast<size_t>(n);
  }
  pending_.clear();
  if (pendingRows_ > 0) {
    stored_.Rows += pendingRows_;
    stored_.LastRecord = lastPendingRecord_;
    pendingRows_ = 0;
  }
}

void TFlatFileWriter::AfterWork() {
  Flush();
  // A device or pipe (/dev/stdout, say) cannot be synced and needs not be.
  if (file_ && ::fsync(file_.get()) != 0 && errno != EINVAL && errno != EROFS) {
    const int error = errno;
    file_.Reset();
    throw EItemAbort(FileErrorText("Cannot write", fileName_, error));
  }
  file_.Reset();
}

}  // namespace quarrow
