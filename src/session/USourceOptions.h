#pragma once
// What one conversion item reads: which source columns are taken, in which order, and under
// which names. The table and query kinds add where the rows come from.
#include <memory>
#include <string>
#include <vector>

#include "engine/UDBReader.h"
#include "engine/UDataReader.h"
#include "engine/UTableStruct.h"
#include "session/UDataConvertModel.h"
#include "session/UOptionKeys.h"

namespace quarrow {

class TSourceOptions : public TDataConvertModel {
 public:
  static constexpr int kSampleRows = 10;

  std::string SetType = "SetType1To1";
  std::string ItemName;
  std::string NewTableName;
  bool MapColumns = false;
  // 0-based indexes into OriginColumnNames as decimal texts, in the chosen order.
  std::vector<std::string> SelectedColumns;
  std::vector<std::string> SelectedColumnNames;
  std::vector<std::string> OriginColumnNames;
  std::vector<std::vector<std::string>> SampleRows;
  // Beside SampleRows, value for value: 1 where the source holds NULL (its text is then empty).
  std::vector<std::vector<char>> SampleNulls;

  // The column choice; the kinds write their own keys after these.
  static const TOptionKeys<TSourceOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  std::string Describe() const override;
  // Reads the source's columns and up to kSampleRows sample rows again (nothing without a
  // source database).
  void Refresh() override { ReadSourceStruct(); }

  // Before a conversion: the structure and samples, the column selection checked (every column
  // when none is chosen), the table structure and the reader set up.
  void PrepareConvert();
  void ReadSourceStruct();
  // The reader the conversion reads; for a query with a column choice, a column window over it.
  virtual TDataReader& GetDataReader();
  // SampleRows with their columns as the conversion's reader delivers them (the chosen columns
  // in the chosen order; empty text for a column the source lacks), so that sample column i
  // belongs to destination field i.
  TSampleRows SampleRowsInReadOrder() const;
  // SampleNulls in the same order (a column the source lacks is not NULL: its text is empty).
  std::vector<std::vector<char>> SampleNullsInReadOrder() const;
  TTableStruct& TableStruct() { return *tableStruct_; }
  // The reader of the source database; nullptr without one.
  TDBReader* DataReader() { return dataReader_.get(); }

  virtual std::string SourceDescription() const = 0;
  virtual std::string ShortName() const = 0;
  virtual void SetItemName(std::string_view name) = 0;
  virtual std::vector<std::string> SelectedOriginNames() const;
  virtual bool CanCompareByNames() const { return true; }

  // A saved index past the last column (the column is gone) clears the selection.
  void ValidateSelection();
  // No selection means every column, in source order.
  void SelectAllWhenEmpty();
  bool AllColumnsSelected() const;
  int SelectedColumnCount() const { return static_cast<int>(SelectedColumns.size()); }
  int OriginColumnCount() const { return static_cast<int>(OriginColumnNames.size()); }
  // Position in OriginColumnNames without regard to letter case; -1 when absent.
  int IndexOfOriginColumn(std::string_view name) const;
  // SelectedColumns rebuilt from the names: a name the source no longer has maps to -1.
  std::vector<int> ColumnMapByNames() const;

  void ClearSelection();
  void AddSelectedColumn(int index, std::string_view name);
  bool IsColumnSelected(int index) const { return SelectionPosition(index) >= 0; }
  int SelectionPosition(int index) const;

 protected:
  // The selected indexes as numbers; a text that is not a number raises the conversion error.
  std::vector<int> SelectedIndexes() const;
  // Called by the constructors of the kinds and when a context is bound: the structure and the
  // reader of the context's source database.
  void CreateSourceObjects();
  virtual void PrepareDataReader() = 0;
  virtual void PrepareSampleReader() { PrepareDataReader(); }
  virtual void BuildTableStruct() { tableStruct_->SetFieldNames(SelectedColumnNames); }
  virtual void BeforePrepare() {}
  TDBReader& Reader();

  std::unique_ptr<TDBReader> dataReader_;
  TUniConnection* connection_ = nullptr;
  std::unique_ptr<TTableStruct> tableStruct_;
  TPartColumnDataReaderAdapter columnAdapter_;
};

}  // namespace quarrow
