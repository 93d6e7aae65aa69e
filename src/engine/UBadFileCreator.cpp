#include "engine/UBadFileCreator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/ULog.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/UniqueFd.h"

namespace quarrow {

namespace {

constexpr unsigned kBadFileMode = 0600;
constexpr unsigned kBadFolderMode = 0700;

// Creates the file (one line break) as the first step of opening it, so that a folder that
// cannot take it is found before anything else happens.
void CreateProbe(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kBadFileMode));
  if (!fd) ThrowFileError("Cannot create", path, errno);
  struct stat st {};
  // A file left by an earlier version may be readable by others.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd.get(), kBadFileMode);
  if (::write(fd.get(), "\r\n", 2) != 2) ThrowFileError("Cannot write", path, errno);
}

}  // namespace

std::string BadFileFolder() {
  std::string folder = MyDocumentsFolder() + "/Quarrow";
  if (!DirectoryExists(folder)) CreateFolder(folder, kBadFolderMode);
  struct stat st {};
  // A folder an earlier version made readable by others is made private.
  if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), kBadFolderMode);
  return folder;
}

TBadFileCreator::TBadFileCreator() : writer_(std::make_unique<TTxtWriter>()) {
  writer_->SetEncoding("UTF-8 + BOM");
  writer_->FileMode = kBadFileMode;
}

TBadFileCreator::~TBadFileCreator() {
  writer_.reset();
  IsOpen = false;
  HasBadRows = true;
}

void TBadFileCreator::Setup(TDataReader& reader) {
  reader_ = &reader;
  FileName = reader.BadFileName();
  writer_->Delimiter = ",";
  writer_->QuoteChar = "\"";
  writer_->WriteHeader = reader.HasHeaderRow();
  ColumnCount = reader.ColumnCount();
  writer_->OutputFieldNames.clear();
  for (int c = 0; c < ColumnCount; ++c) writer_->OutputFieldNames.push_back(reader.ColumnName(c));
  writer_->SourceFieldNames = writer_->OutputFieldNames;
}

void TBadFileCreator::OpenBadFile() {
  HasBadRows = false;
  try {
    try {
      CreateProbe(FileName);
    } catch (const std::exception&) {
      // A folder that cannot take the file: the documents folder can.
      FileName = BadFileFolder() + "/" + ExtractFileName(FileName);
    }
    writer_->SetFileName(FileName);
    writer_->BeforeWork();
    IsOpen = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Create bad file error: ") + error.what());
    throw EItemAbort(std::string("Create bad file error: ") + error.what());
  }
}

template <class ValueOf>
void TBadFileCreator::WriteRecord(int columns, ValueOf valueOf) {
  if (!IsOpen) OpenBadFile();
  try {
    writer_->BeginRecord();
    for (int c = 0; c < columns; ++c) writer_->SetValue(c, valueOf(c));
    writer_->Write();
    HasBadRows = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Write bad file error: ") + error.what());
    throw EItemAbort(std::string("Write bad file error: ") + error.what());
  }
}

void TBadFileCreator::WriteRow() {
  if (reader_ == nullptr) return;
  WriteRecord(ColumnCount, [this](int c) { return reader_->IsNull(c) ? std::string_view() : reader_->Value(c); });
}

void TBadFileCreator::WriteValues(const std::vector<std::optional<std::string>>& values) {
  WriteRecord(static_cast<int>(values.size()), [&values](int c) {
    const auto& v = values[static_cast<size_t>(c)];
    return v ? std::string_view(*v) : std::string_view();
  });
}

void TBadFileCreator::WriteText(const std::string& text) {
  const std::string line = text + "\r\n";
  UniqueFd fd(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kBadFileMode));
  if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw EItemAbort("Write bad file error: " + FileErrorText("Cannot write", FileName, errno));
  }
  HasBadRows = true;
}

void TBadFileCreator::Close() {
  if (!IsOpen) return;
  IsOpen = false;
  try {
    writer_->AfterWork();
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Close bad file error: ") + error.what());
    throw EItemAbort(std::string("Close bad file error: ") + error.what());
  }
}

void TBadFileCreator::Finish() {
  try {
    Close();
  } catch (const std::exception& error) {
    // Only after a run that failed for another reason (a finished run closed the file already).
    TLog::Global().Error(error.what());
  }
  if (!HasBadRows && !FileName.empty()) ::unlink(FileName.c_str());
}

}  // namespace quarrow
