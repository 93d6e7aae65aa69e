#include "engine/UBadFileCreator.h"

#include <unistd.h>

#include "app/ULog.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"

namespace quarrow {

TBadFileCreator::TBadFileCreator() : writer_(std::make_unique<TTxtWriter>()) { writer_->SetEncoding("UTF-8 + BOM"); }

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
      ReplaceFileContent(FileName, "\r\n");
    } catch (const std::exception&) {
      // A folder that cannot take the file: the documents folder can.
      std::string folder = MyDocumentsFolder() + "/Quarrow";
      if (!DirectoryExists(folder)) CreateFolder(folder, 0755);
      FileName = folder + "/" + ExtractFileName(FileName);
    }
    writer_->SetFileName(FileName);
    writer_->BeforeWork();
    IsOpen = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Create bad file error: ") + error.what());
  }
}

void TBadFileCreator::WriteRow() {
  if (!IsOpen) OpenBadFile();
  if (!IsOpen || reader_ == nullptr) return;
  try {
    writer_->BeginRecord();
    for (int c = 0; c < ColumnCount; ++c) writer_->SetValue(c, reader_->IsNull(c) ? std::string_view() : reader_->Value(c));
    writer_->Write();
    HasBadRows = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Write bad file error: ") + error.what());
  }
}

void TBadFileCreator::WriteValues(const std::vector<std::optional<std::string>>& values) {
  if (!IsOpen) OpenBadFile();
  if (!IsOpen) return;
  try {
    writer_->BeginRecord();
    for (size_t c = 0; c < values.size(); ++c) {
      writer_->SetValue(static_cast<int>(c), values[c] ? std::string_view(*values[c]) : std::string_view());
    }
    writer_->Write();
    HasBadRows = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Write bad file error: ") + error.what());
  }
}

void TBadFileCreator::WriteText(const std::string& text) {
  AppendToFile(FileName, text + "\r\n");
  HasBadRows = true;
}

void TBadFileCreator::Finish() {
  if (IsOpen) {
    try {
      writer_->AfterWork();
    } catch (const std::exception& error) {
      TLog::Global().Debug(std::string("Close bad file error: ") + error.what());
    }
    IsOpen = false;
  }
  if (!HasBadRows && !FileName.empty()) ::unlink(FileName.c_str());
}

}  // namespace quarrow
