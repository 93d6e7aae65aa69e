#pragma once
// Readers deliver the rows of one conversion item's source, one current record at a time, one
// text per column. NULL is not a text: IsNull tells it apart from the empty text, and every
// decorator passes it through.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"

namespace quarrow {

class TDataReader : public TObject {
 public:
  bool HasHeaderRowFlag = false;

  virtual int RecordIndex() const { return recordIndex_; }
  virtual std::string PositionDesc() const { return " Row " + std::to_string(RecordIndex()); }
  virtual bool HasHeaderRow() const { return HasHeaderRowFlag; }
  virtual std::string Describe() const { return "DataReader class " + ClassName() + "\r\n Desc: " + Desc(); }
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenForSample() { Open(); }
  virtual void OpenFirst(int /*rows*/) { Open(); }
  // Moves forward to record `index` (1-based); never backwards.
  virtual void GotoIndex(int index) = 0;
  virtual bool HasNext() const = 0;
  virtual void Next() = 0;
  virtual std::string ColumnName(int column) const = 0;
  // The text of a column of the current record, empty for NULL; valid until the reader moves.
  virtual std::string_view Value(int column) = 0;
  // As Value, with large values unloaded to files where the options ask for it.
  virtual std::string_view FilteredValue(int column) { return Value(column); }
  virtual bool IsNull(int column) const = 0;
  virtual int RecordCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual bool IsCountUnknown() const { return false; }
  virtual std::string Desc() const = 0;
  virtual std::string BadFileName() const = 0;

 protected:
  int recordIndex_ = 0;
};

// Forwards everything to the wrapped reader, which it does not own.
class TFilterDataReader : public TDataReader {
 public:
  explicit TFilterDataReader(TDataReader& inner) : Inner(inner) {}
  TDataReader& Inner;

  int RecordIndex() const override { return Inner.RecordIndex(); }
  std::string PositionDesc() const override { return Inner.PositionDesc(); }
  bool HasHeaderRow() const override { return Inner.HasHeaderRow(); }
  std::string Describe() const override {
    return "FilterDataReader class " + ClassName() + "\r\n " + Inner.Describe();
  }
  void Open() override { Inner.Open(); }
  void Close() override { Inner.Close(); }
  void GotoIndex(int index) override { Inner.GotoIndex(index); }
  bool HasNext() const override { return Inner.HasNext(); }
  void Next() override { Inner.Next(); }
  std::string ColumnName(int column) const override { return Inner.ColumnName(column); }
  std::string_view Value(int column) override { return Inner.Value(column); }
  std::string_view FilteredValue(int column) override { return Inner.FilteredValue(column); }
  bool IsNull(int column) const override { return Inner.IsNull(column); }
  int RecordCount() const override { return Inner.RecordCount(); }
  int ColumnCount() const override { return Inner.ColumnCount(); }
  bool IsCountUnknown() const override { return Inner.IsCountUnknown(); }
  std::string Desc() const override { return Inner.Desc(); }
  std::string BadFileName() const override { return Inner.BadFileName(); }
};

// A chosen subset and order of the inner reader's columns. Entry i of the map is the inner
// column of column i, or -1 for a column without a source (read as NULL).
class TPartColumnDataReader : public TFilterDataReader {
 public:
  // Raises the integer-conversion error for an entry that is not a number.
  TPartColumnDataReader(TDataReader& inner, const std::vector<std::string>& columnMap);

  int ColumnCount() const override { return static_cast<int>(map_.size()); }
  std::string ColumnName(int column) const override;
  std::string_view Value(int column) override;
  std::string_view FilteredValue(int column) override;
  bool IsNull(int column) const override;

 private:
  int InnerColumn(int column) const { return map_.at(static_cast<size_t>(column)); }
  std::vector<int> map_;
};

// A window of the inner reader's records: from StartRow (1-based), at most RowLimit records.
class TPartRowDataReader : public TFilterDataReader {
 public:
  TPartRowDataReader(TDataReader& inner, int startRow, int rowLimit)
      : TFilterDataReader(inner), StartRow(startRow), RowLimit(rowLimit) {}
  const int StartRow;
  const int RowLimit;

  int RecordIndex() const override { return Inner.RecordIndex() - StartRow + 1; }
  void GotoIndex(int index) override { Inner.GotoIndex(index + StartRow - 1); }
  // The window ends after RowLimit records, whatever the inner reader's count says.
  bool HasNext() const override { return RecordIndex() <= RowLimit && Inner.HasNext(); }
  // -1 when the inner count is unknown.
  int RecordCount() const override;
};

// Owns the column decorator a source options object uses, replacing it on every request.
class TPartColumnDataReaderAdapter : public TObject {
 public:
  TDataReader& GetReader(TDataReader& inner, const std::vector<std::string>& columnMap);

 private:
  std::unique_ptr<TPartColumnDataReader> reader_;
};

}  // namespace quarrow
