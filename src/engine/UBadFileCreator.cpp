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

template <class ValueOf>
void TBadFileCreator::WriteRecord(int columns, ValueOf valueOf) {
  if (!IsOpen) OpenBadFile();
  if (!IsOpen) return;
  try {
    writer_->BeginRecord();
    for (int c = 0; c < columns; ++c) writer_->SetValue(c, valueOf(c));
    writer_->Write();
    HasBadRows = true;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Write bad file error: ") + error.what());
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
