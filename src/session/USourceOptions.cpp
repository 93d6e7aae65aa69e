#include "session/USourceOptions.h"

#include <algorithm>
#include <stdexcept>

#include "db/UniConnection.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBTableStruct.h"
#include "engine/UUniDBReader.h"
#include "platform/TextUtil.h"
#include "session/USessionDatabases.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TSourceOptions::CreateSourceObjects() {
  auto structure = std::make_unique<TDBTableStruct>();
  structure->SetObjectFactory(SourceDBFactory(RunContext()));
  TLogger* log = RunContext() != nullptr ? &RunContext()->Log() : nullptr;
  structure->Log = log;
  tableStruct_ = std::move(structure);
  dataReader_.reset();
  connection_ = nullptr;
  if (TDBConvertObjectFactory* convert = SourceConvertFactory(RunContext()); convert && convert->GetConnection()) {
    dataReader_ = convert->CreateReader(RunContext()->Settings, log);
    connection_ = convert->GetConnection();
  }
}

TDBReader& TSourceOptions::Reader() {
  if (!dataReader_) throw std::runtime_error("No source database is connected for " + ItemName);
  return *dataReader_;
}

void TSourceOptions::ReadSourceStruct() {
  OriginColumnNames.clear();
  SampleRows.clear();
  SampleNulls.clear();
  if (tableStruct_) tableStruct_->Reset();
  // Without an open source database there is nothing to read; the session file's values stand.
  if (!dataReader_ || connection_ == nullptr || !connection_->Connected()) return;
  TDBReader& reader = Reader();
  PrepareSampleReader();
  reader.FieldNames.clear();
  reader.OpenFirst(kSampleRows);
  int columns = reader.ColumnCount();
  for (int c = 0; c < columns; ++c) OriginColumnNames.push_back(reader.ColumnName(c));
  // Up to ten records, read while there are any: the count may be unknown (-1).
  if (reader.RecordCount() != 0) {
    for (int row = 0; row < kSampleRows && reader.HasNext(); ++row) {
      if (row > 0) reader.Next();
      if (!reader.HasNext()) break;
      std::vector<std::string> values;
      std::vector<char> nulls;
      values.reserve(static_cast<size_t>(columns));
      nulls.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        values.emplace_back(reader.Value(c));
        nulls.push_back(reader.IsNull(c) ? 1 : 0);
      }
      SampleRows.push_back(std::move(values));
      SampleNulls.push_back(std::move(nulls));
    }
  }
  reader.Close();
}

void TSourceOptions::PrepareConvert() {
  BeforePrepare();
  ReadSourceStruct();
  if (!dataReader_) Reader();  // raises the missing-database error
  ValidateSelection();
  SelectAllWhenEmpty();
  BuildTableStruct();
  PrepareDataReader();
}

TDataReader& TSourceOptions::GetDataReader() {
  if (AllColumnsSelected()) return Reader();
  SelectedColumns.clear();
  for (int index : ColumnMapByNames()) SelectedColumns.push_back(std::to_string(index));
  return columnAdapter_.GetReader(Reader(), SelectedColumns);
}

namespace {
// Each sample row's values picked by `map` (a position -1 or past the row gives a default value).
template <typename Value>
std::vector<std::vector<Value>> InReadOrder(const std::vector<std::vector<Value>>& samples, const std::vector<int>& map) {
  std::vector<std::vector<Value>> rows;
  rows.reserve(samples.size());
  for (const auto& sample : samples) {
    std::vector<Value>& row = rows.emplace_back(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] >= 0 && static_cast<size_t>(map[i]) < sample.size()) row[i] = sample[static_cast<size_t>(map[i])];
    }
  }
  return rows;
}
}  // namespace

TSampleRows TSourceOptions::SampleRowsInReadOrder() const {
  if (AllColumnsSelected()) return SampleRows;
  return InReadOrder(SampleRows, ColumnMapByNames());
}

std::vector<std::vector<char>> TSourceOptions::SampleNullsInReadOrder() const {
  if (AllColumnsSelected()) return SampleNulls;
  return InReadOrder(SampleNulls, ColumnMapByNames());
}

const TOptionKeys<TSourceOptions>& TSourceOptions::Keys() {
  using K = TOptionKeys<TSourceOptions>;
  static const K keys{
      K::Field(
          "Columns", K::Member(&TSourceOptions::SelectedColumns),
          [](const TSourceOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            // The file counts columns from 1.
            std::vector<std::string> oneBased;
            oneBased.reserve(options.SelectedColumns.size());
            for (int index : options.SelectedIndexes()) oneBased.push_back(std::to_string(index + 1));
            ini.WriteString(section, key, JoinPipeList(oneBased));
          },
          [](TSourceOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            options.SelectedColumns.clear();
            for (const std::string& entry : SplitPipeList(ini.ReadString(section, key, ""))) {
              int oneBased = 0;
              try {
                oneBased = StrToInt(entry);
              } catch (const std::exception& error) {
                RaiseSessionKeyError(ini, key, error.what());
              }
              options.SelectedColumns.push_back(std::to_string(oneBased - 1));
            }
          }),
      K::Field(
          "SelectedColumnNames", K::Member(&TSourceOptions::SelectedColumnNames),
          [](const TSourceOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            for (const std::string& name : options.SelectedColumnNames) {
              RequireListableName(ini, key, name, "|");
            }
            ini.WriteString(section, key, JoinPipeList(options.SelectedColumnNames));
          },
          [](TSourceOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            options.SelectedColumnNames = SplitPipeList(ini.ReadString(section, key, ""));
          }),
      K::Bool("MapColumns", &TSourceOptions::MapColumns),
  };
  return keys;
}

void TSourceOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TSourceOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

std::string TSourceOptions::Describe() const {
  return TDataConvertModel::Describe() + "\r\nSource:" + SourceDescription();
}

std::vector<int> TSourceOptions::SelectedIndexes() const {
  std::vector<int> indexes;
  indexes.reserve(SelectedColumns.size());
  for (const std::string& text : SelectedColumns) indexes.push_back(StrToInt(text));
  return indexes;
}

std::vector<std::string> TSourceOptions::SelectedOriginNames() const {
  std::vector<std::string> names;
  for (int index : SelectedIndexes()) {
    if (index >= 0 && index < OriginColumnCount()) names.push_back(OriginColumnNames[static_cast<size_t>(index)]);
  }
  return names;
}

void TSourceOptions::ValidateSelection() {
  for (int index : SelectedIndexes()) {
    if (index > OriginColumnCount() - 1) {
      SelectedColumns.clear();
      return;
    }
  }
}

void TSourceOptions::SelectAllWhenEmpty() {
  if (!SelectedColumns.empty()) return;
  for (int i = 0; i < OriginColumnCount(); ++i) SelectedColumns.push_back(std::to_string(i));
  SelectedColumnNames = OriginColumnNames;
}

bool TSourceOptions::AllColumnsSelected() const {
  if (CanCompareByNames() && !SelectedColumnNames.empty()) {
    return Trim(JoinStrings(SelectedColumnNames, "\r\n")) == Trim(JoinStrings(OriginColumnNames, "\r\n"));
  }
  return SelectedColumnCount() == OriginColumnCount();
}

int TSourceOptions::IndexOfOriginColumn(std::string_view name) const {
  for (size_t i = 0; i < OriginColumnNames.size(); ++i) {
    if (SameText(OriginColumnNames[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> TSourceOptions::ColumnMapByNames() const {
  std::vector<int> map;
  map.reserve(SelectedColumnNames.size());
  for (const std::string& name : SelectedColumnNames) map.push_back(IndexOfOriginColumn(name));
  return map;
}

void TSourceOptions::ClearSelection() {
  SelectedColumns.clear();
  SelectedColumnNames.clear();
}

void TSourceOptions::AddSelectedColumn(int index, std::string_view name) {
  SelectedColumns.push_back(std::to_string(index));
  SelectedColumnNames.emplace_back(name);
}

int TSourceOptions::SelectionPosition(int index) const {
  auto it = std::find(SelectedColumns.begin(), SelectedColumns.end(), std::to_string(index));
  return it == SelectedColumns.end() ? -1 : static_cast<int>(it - SelectedColumns.begin());
}

}  // namespace quarrow
