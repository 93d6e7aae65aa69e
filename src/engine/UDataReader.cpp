#include "engine/UDataReader.h"

#include <algorithm>

#include "platform/TextUtil.h"

namespace quarrow {

TPartColumnDataReader::TPartColumnDataReader(TDataReader& inner, const std::vector<std::string>& columnMap)
    : TFilterDataReader(inner) {
  map_.reserve(columnMap.size());
  for (const std::string& entry : columnMap) map_.push_back(StrToInt(entry));
}

std::string TPartColumnDataReader::ColumnName(int column) const {
  int inner = InnerColumn(column);
  return inner < 0 ? std::string() : Inner.ColumnName(inner);
}

std::string_view TPartColumnDataReader::Value(int column) {
  int inner = InnerColumn(column);
  return inner < 0 ? std::string_view() : Inner.Value(inner);
}

std::string_view TPartColumnDataReader::FilteredValue(int column) {
  int inner = InnerColumn(column);
  return inner < 0 ? std::string_view() : Inner.FilteredValue(inner);
}

bool TPartColumnDataReader::IsNull(int column) const {
  int inner = InnerColumn(column);
  return inner < 0 || Inner.IsNull(inner);
}

int TPartRowDataReader::RecordCount() const {
  const int inner = Inner.RecordCount();
  if (inner < 0) return -1;
  return std::max(0, std::min(inner + 1 - StartRow, RowLimit));
}

TDataReader& TPartColumnDataReaderAdapter::GetReader(TDataReader& inner, const std::vector<std::string>& columnMap) {
  reader_.reset();
  reader_ = std::make_unique<TPartColumnDataReader>(inner, columnMap);
  return *reader_;
}

}  // namespace quarrow
