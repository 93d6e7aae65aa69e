#include "session/UConvertItem.h"

#include <cstdio>
#include <stdexcept>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "platform/TextUtil.h"
#include "session/UDestOptions.h"
#include "session/URunPlan.h"
#include "session/USourceOptions.h"

namespace quarrow {

TConvertItem::TConvertItem() : badFileCreator_(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

TLogger& TConvertItem::Logger() const { return Log != nullptr ? *Log : TLog::Global(); }

TDataReader& TConvertItem::DataReader() const {
  if (dataReader_ == nullptr) throw std::runtime_error("The conversion item is not prepared");
  return *dataReader_;
}

TDataWriter& TConvertItem::DataWriter() const {
  if (dataWriter_ == nullptr) throw std::runtime_error("The conversion item is not prepared");
  return *dataWriter_;
}

int TConvertItem::ErrorsToAllow() const { return Plan != nullptr ? Plan->ErrorsToAllow : 0; }

bool TConvertItem::NeedsDataTransfer() const { return DestOptions != nullptr && DestOptions->NeedsDataTransfer(); }

void TConvertItem::Prepare() {
  if (Plan == nullptr || SourceOptions == nullptr || DestOptions == nullptr) {
    throw std::runtime_error("The conversion item has no source or destination");
  }
  TLogger& log = Logger();
  auto Step = [&log](const char* text) { log.Debug(text); };
  badFileCreator_->Log = Log;
  Step("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();

  Step("SourceOptions.DataReader");
  rowWindow_.reset();
  dataReader_ = &SourceOptions->GetDataReader();

  if (!Plan->ContinuesSet() || dataWriter_ == nullptr) {
    Step("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
    Step("DestOptions.DataWriter");
    dataWriter_ = &DestOptions->DataWriter();
  }

  Step("ConfigDataReaderWithConvertRowsSelectOptions");
  if (Plan->RowWindow) {
    if (std::string error = RowWindowError(Plan->LoadRows, Plan->SkipRows); !error.empty()) {
      throw std::runtime_error(error);
    }
    // The window is checked against the count once the reader is open (DoAfterDataReaderOpen).
    rowWindow_ = std::make_unique<TPartRowDataReader>(*dataReader_, Plan->SkipRows + 1, Plan->LoadRows);
    dataReader_ = rowWindow_.get();
  }

  if (dataWriter_->NeedsInitBySourceTableStruct()) {
    Step("FDataWriter.InitBySourceTableStruct");
    dataWriter_->InitBySourceTableStruct(SourceOptions->TableStruct());
  }
  // Tables and sets of tables alike: a session of one table reads its values as one of many does.
  const bool destIsTable = Plan->DestType == "Table" || Plan->DestType == "TableSet";
  if ((Plan->IsMulti || destIsTable) && dataWriter_->NeedsSourceSample()) {
    Step("FDataWriter.ReadSourceSample");
    dataWriter_->ReadSourceSample(SourceOptions->SampleRowsInReadOrder());
  }

  if (Plan->ConvertType == "TableToTable") CheckColumnsByPosition();

  log.Debug(SourceOptions->Describe());
  log.Debug(DestOptions->Describe());
  log.Debug(dataReader_->Describe());
  log.Debug(dataWriter_->ClassDescription());
}

void TConvertItem::CheckColumnsByPosition() const {
  const std::vector<std::string>& source = SourceOptions->TableStruct().FieldNames;
  const std::vector<std::string>& dest = dataWriter_->FieldNames();
  std::string pairs;
  for (size_t i = 0; i < source.size() && i < dest.size(); ++i) {
    if (!SameText(source[i], dest[i])) pairs += (pairs.empty() ? "" : ", ") + source[i] + " -> " + dest[i];
  }
  if (pairs.empty()) return;
  const std::string text = "The columns of " + SourceOptions->ShortName() + " go into " + DestOptions->ShortName() +
                           " by position, into columns of other names: " + pairs;
  if (Plan->StrictColumnNames) throw std::runtime_error(text + " (refused by strict=1)");
  ReportItemNotice(kLogWarn, text);
}

void TConvertItem::DoAfterDataReaderOpen() {
  if (rowWindow_) {
    int total = rowWindow_->Inner.RecordCount();
    if (total > 0 && total <= Plan->SkipRows) {
      throw std::runtime_error("Error: Skip rows (" + std::to_string(Plan->SkipRows) +
                               ") >= Total rows (" + std::to_string(total) + ")");
    }
  }
  badFileCreator_->Setup(DataReader());
  int readColumns = DataReader().ColumnCount();
  int writeColumns = static_cast<int>(DataWriter().FieldNames().size());
  if (writeColumns < readColumns) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "ReadColumnCount: %d > WriteColumnCount: %d, SourceOptions.SelectedColumnCount: %d, "
                  "SourceOptions.OriginColumnCount: %d. ",
                  readColumns, writeColumns, SourceOptions->SelectedColumnCount(), SourceOptions->OriginColumnCount());
    throw std::runtime_error(text);
  }
}

}  // namespace quarrow
