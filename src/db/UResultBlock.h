#pragma once
// Rows of a result held compactly: every value's bytes back to back in one buffer with an end
// offset per value, so a block of a few hundred rows costs a handful of allocations rather than
// one per value. Blocks can be written to and read back from a file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class ProviderCursor;

class TResultBlock {
 public:
  explicit TResultBlock(int columns = 0) : columns_(columns) {}

  int Columns() const { return columns_; }
  int Rows() const { return columns_ == 0 ? 0 : static_cast<int>(ends_.size() / static_cast<size_t>(columns_)); }
  // Empties the block for rows of `columns` columns; keeps the buffers' capacity.
  void Reset(int columns);
  // Copies the cursor's current row.
  void AddRow(const ProviderCursor& cursor);
  // Adds one row from values, nullptr for NULL (tests and small results).
  void AddRow(const std::vector<const char*>& values);

  bool IsNull(int row, int column) const { return nulls_[Cell(row, column)] != 0; }
  std::string_view Text(int row, int column) const;
  // Bytes the block holds.
  size_t Size() const { return data_.size() + ends_.size() * sizeof(uint64_t) + nulls_.size(); }

  // Appends the block to `file`; raises when it cannot be written.
  void WriteTo(std::FILE* file) const;
  // Replaces the block with one written by WriteTo at the file's position.
  void ReadFrom(std::FILE* file);

 private:
  size_t Cell(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  }
  void AddValue(bool isNull, std::string_view text);

  int columns_ = 0;
  std::string data_;
  std::vector<uint64_t> ends_;  // end of each value in data_, row by row
  std::vector<uint8_t> nulls_;
};

}  // namespace quarrow
