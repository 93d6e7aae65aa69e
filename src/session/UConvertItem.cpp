#include "session/UConvertItem.h"

#include <cstdio>
#include <stdexcept>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "platform/TextUtil.h"
#include "session/UConvertMiscOptions.h"
#include "session/UConvertTypeOptions.h"
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

namespace quarrow {

namespace {

void Step(const char* text) { TLog::Global().Debug(text); }

}  // namespace

TConvertItem::TConvertItem() : badFileCreator_(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

TDataReader& TConvertItem::DataReader() const {
  if (dataReader_ == nullptr) throw std::runtime_error("The conversion item is not prepared");
  return *dataReader_;
}

TDataWriter& TConvertItem::DataWriter() const {
  if (dataWriter_ == nullptr) throw std::runtime_error("The conversion item is not prepared");
  return *dataWriter_;
}

int TConvertItem::ErrorsToAllow() const { return MiscOptions != nullptr ? MiscOptions->ErrorsToAllow : 0; }

bool TConvertItem::NeedsDataTransfer() const { return DestOptions != nullptr && DestOptions->NeedsDataTransfer(); }

void TConvertItem::Prepare() {
  if (SourceOptions == nullptr || DestOptions == nullptr) throw std::runtime_error("The conversion item has no source or destination");
  Step("SourceOptions.PrepareConvert");
  TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();

  Step("SourceOptions.DataReader");
  rowWindow_.reset();
  dataReader_ = &SourceOptions->GetDataReader();

  if (!(DestOptions->IsPartOfSet && !DestOptions->IsFirstOfSet) || dataWriter_ == nullptr) {
    Step("DestOptions.PrepareConvert");
    DestOptions->PrepareConvert();
    Step("DestOptions.DataWriter");
    dataWriter_ = &DestOptions->DataWriter();
  }

  Step("ConfigDataReaderWithConvertRowsSelectOptions");
  if (RowsSelectOptions != nullptr && RowsSelectOptions->IsPart()) {
    if (std::string error = RowsSelectOptions->WindowError(); !error.empty()) throw std::runtime_error(error);
    // The window is checked against the count once the reader is open (DoAfterDataReaderOpen).
    rowWindow_ = std::make_unique<TPartRowDataReader>(*dataReader_, RowsSelectOptions->SkipRows + 1,
                                                      RowsSelectOptions->LoadRows);
    dataReader_ = rowWindow_.get();
  }

  if (dataWriter_->NeedsInitBySourceTableStruct()) {
    Step("FDataWriter.InitBySourceTableStruct");
    dataWriter_->InitBySourceTableStruct(SourceOptions->TableStruct());
  }
  // Tables and sets of tables alike: a session of one table reads its values as one of many does.
  const std::string destType = ConvertTypeOptions == nullptr ? std::string("Table") : ConvertTypeOptions->DestType;
  const bool destIsTable = destType == "Table" || destType == "TableSet";
  if ((IsMulti || destIsTable) && dataWriter_->NeedsSourceSample()) {
    Step("FDataWriter.ReadSourceSample");
    dataWriter_->ReadSourceSample(SourceOptions->SampleRowsInReadOrder());
  }

  if (ConvertTypeOptions != nullptr && ConvertTypeOptions->ConvertType == "TableToTable") CheckColumnsByPosition();

  TLogger& log = TLog::Global();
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
  if (StrictColumnNames) throw std::runtime_error(text + " (refused by strict=1)");
  ReportItemNotice(kLogWarn, text);
}

void TConvertItem::DoAfterDataReaderOpen() {
  if (rowWindow_) {
    int total = rowWindow_->Inner.RecordCount();
    if (total > 0 && total <= RowsSelectOptions->SkipRows) {
      throw std::runtime_error("Error: Skip rows (" + std::to_string(RowsSelectOptions->SkipRows) +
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
