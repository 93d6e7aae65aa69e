#pragma once
// An existing table's structure, shown read-only from the database trees ("View Table Struct"):
// its columns, its indexes and the CREATE TABLE text the side's DDL creator writes for it.
#include <QtWidgets/QDialog>
#include <string>
#include <vector>

namespace quarrow {
class TTableInfo;
}

class QTableWidget;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace quarrow::ui {

// What the dialog shows, taken from the dictionary's structure on the tree's worker thread.
struct TTableStructRows {
  struct TColumn {
    std::string Name;
    std::string Type;
    std::string Default;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
  };
  struct TIndex {
    std::string Name;
    std::string Columns;
    std::string Kind;  // "UNIQUE" or "NON_UNIQUE"
  };
  std::string Schema;
  std::string Table;
  std::vector<TColumn> Columns;
  std::vector<TIndex> Indexes;
  std::string Sql;  // the creator's statements, or why there are none
};

// `kind` names the creator ("MsSql", "Sqlite").
TTableStructRows TableStructRowsOf(const TTableInfo& info, const std::string& kind);

class TTableStructForm : public QDialog {
  Q_OBJECT

 public:
  TTableStructForm(const TTableStructRows& rows, QWidget* parent = nullptr);

  QTableWidget* ColumnGrid() const { return columns_; }
  QTableWidget* IndexGrid() const { return indexes_; }
  QPlainTextEdit* SqlText() const { return sql_; }
  QTabWidget* Pages() const { return pages_; }

 private:
  QTabWidget* pages_ = nullptr;
  QTableWidget* columns_ = nullptr;
  QTableWidget* indexes_ = nullptr;
  QPlainTextEdit* sql_ = nullptr;
};

}  // namespace quarrow::ui
