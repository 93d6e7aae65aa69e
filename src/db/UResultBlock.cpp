#include "db/UResultBlock.h"

#include <stdexcept>

#include "db/DataProvider.h"

namespace quarrow {

namespace {

void Write(std::FILE* file, const void* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, file) != size) {
    throw std::runtime_error("The result's rows could not be written to the temporary file");
  }
}

void Read(std::FILE* file, void* data, size_t size) {
  if (size > 0 && std::fread(data, 1, size, file) != size) {
    throw std::runtime_error("The result's rows could not be read back from the temporary file");
  }
}

}  // namespace

void TResultBlock::Reset(int columns) {
  columns_ = columns;
  data_.clear();
  ends_.clear();
  nulls_.clear();
}

void TResultBlock::AddValue(bool isNull, std::string_view text) {
  if (!isNull) data_.append(text);
  ends_.push_back(data_.size());
  nulls_.push_back(isNull ? 1 : 0);
}

void TResultBlock::AddRow(const ProviderCursor& cursor) {
  for (int c = 0; c < columns_; ++c) {
    const bool isNull = cursor.IsNull(c);
    AddValue(isNull, isNull ? std::string_view() : cursor.Text(c));
  }
}

void TResultBlock::AddRow(const std::vector<const char*>& values) {
  for (int c = 0; c < columns_; ++c) {
    const char* value = static_cast<size_t>(c) < values.size() ? values[static_cast<size_t>(c)] : nullptr;
    AddValue(value == nullptr, value == nullptr ? std::string_view() : std::string_view(value));
  }
}

std::string_view TResultBlock::Text(int row, int column) const {
  const size_t cell = Cell(row, column);
  const uint64_t begin = cell == 0 ? 0 : ends_[cell - 1];
  return std::string_view(data_).substr(begin, ends_[cell] - begin);
}

void TResultBlock::WriteTo(std::FILE* file) const {
  const uint64_t header[3] = {static_cast<uint64_t>(columns_), ends_.size(), data_.size()};
  Write(file, header, sizeof header);
  Write(file, ends_.data(), ends_.size() * sizeof(uint64_t));
  Write(file, nulls_.data(), nulls_.size());
  Write(file, data_.data(), data_.size());
}

void TResultBlock::ReadFrom(std::FILE* file) {
  uint64_t header[3] = {};
  Read(file, header, sizeof header);
  columns_ = static_cast<int>(header[0]);
  ends_.resize(header[1]);
  nulls_.resize(header[1]);
  data_.resize(header[2]);
  Read(file, ends_.data(), ends_.size() * sizeof(uint64_t));
  Read(file, nulls_.data(), nulls_.size());
  Read(file, data_.data(), data_.size());
}

}  // namespace quarrow
