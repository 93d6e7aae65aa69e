#pragma once
// Designs a table (schema, name, columns with type, default, not null, key and auto increment,
// and indexes), shows the CREATE TABLE text the target kind's DDL creator writes for it, and has
// it created through a job the caller runs off the window's thread. In view-only mode it shows an
// existing table's structure and creates nothing.
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/UTableInfo.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace quarrow {
class TTableCreator;
}

namespace quarrow::ui {

class TSqlMessageForm;

// `name` made unlike every name of `placed` (compared without regard to case): its first
// `maxLength` - 4 characters, "_" and a counter of three digits, one past the counter the cut-off
// rest carried ("_7" gives 8), else 1; again until it is free. X, X, X become X, X_001, X_001_001.
std::string UniqueColumnName(std::string name, const std::vector<std::string>& placed, int maxLength);

class TCreateTableDlg : public QDialog {
  Q_OBJECT

 public:
  // Creates the table `info` describes and calls `done` on the window's thread with the
  // statements it ran (or meant to) and the error (empty when the table was created).
  using TCreateJob = std::function<void(const TTableInfo& info,
                                        std::function<void(const std::string& sql, const std::string& error)> done)>;
  enum TColumn { kName, kType, kDefault, kNotNull, kPrimaryKey, kAutoIncrement };
  enum TIndexColumn { kIndexName, kIndexColumns, kIndexType };

  explicit TCreateTableDlg(QWidget* parent = nullptr);
  ~TCreateTableDlg() override;

  // No insert or delete, and OK only closes.
  void SetViewOnly(bool viewOnly);
  bool ViewOnly() const { return viewOnly_; }
  // The creator of the target kind: the type lists, the columns and pages it supports.
  void SetCreator(std::unique_ptr<TTableCreator> creator);
  // The schema list, shown only for kinds with schemas; `selected` is chosen when listed.
  void SetSchemas(const std::vector<std::string>& names, const std::string& selected, bool supportsSchema);
  void SetSchema(const std::string& schema);
  // Shown as the creator would name the table.
  void SetTableName(const std::string& name);
  std::string TableName() const;
  // name=type lines of a source; the grids are emptied first.
  void FillFromSourceFields(const TNameValueList& fields);
  void FillFromTableInfo(const TTableInfo& info);
  // How OK creates the table (create mode).
  void SetCreateJob(TCreateJob job) { createJob_ = std::move(job); }

  // The first problem of the form, its cell selected; empty when the table may be created.
  QString Validate();
  TTableInfo BuildTableInfo() const;
  // The creator's statements for the form as it stands.
  std::string BuildSql() const;
  // "View SQL" and "View Form".
  void ShowSql();
  void ShowForm();
  void InsertRow();
  void DeleteRow();

  // Whether OK created the table, and the name it has.
  bool Created() const { return created_; }
  const std::string& CreatedTableName() const { return createdName_; }
  // Messages go here instead of a message box when set (tests).
  std::function<void(const QString&)> OnMessage;

  QComboBox* SchemaBox() const { return schema_; }
  QLineEdit* TableNameEdit() const { return tableName_; }
  QComboBox* FieldTypeBox() const { return fieldType_; }
  QTabWidget* Pages() const { return pages_; }
  QTableWidget* ColumnGrid() const { return columns_; }
  QTableWidget* IndexGrid() const { return indexes_; }
  QPlainTextEdit* SqlText() const { return sql_; }
  QToolButton* ViewButton() const { return view_; }
  QPushButton* OkButton() const { return ok_; }
  // The message window of the last creation (nullptr before one).
  TSqlMessageForm* MessageForm() const { return messageForm_; }

 signals:
  // A creation ended; the dialog has closed when `created`.
  void CreateEnded(bool created);

 public slots:
  void accept() override;

 private:
  void ShowMessage(const QString& text);
  void FieldTypeChosen();
  void ColumnChanged(int row, int column);
  void AddColumnRow(const std::string& name, const std::string& type, const std::string& defaultValue,
                    bool notNull, bool primaryKey, bool autoIncrement);
  void AddIndexRow(const std::string& name, const std::string& columns, const std::string& kind);
  // The placed name of a source's column.
  std::string PlaceColumnName(const std::string& name, std::vector<std::string>& placed) const;
  void ClearGrids();
  QString Fail(QTableWidget* grid, int row, int column, const QString& text);
  void CreateEndedWith(const std::string& sql, const std::string& error);

  std::unique_ptr<TTableCreator> creator_;
  bool viewOnly_ = false;
  bool creating_ = false;
  bool created_ = false;
  std::string createdName_;
  TCreateJob createJob_;
  QLabel* schemaLabel_ = nullptr;
  QComboBox* schema_ = nullptr;
  QLineEdit* tableName_ = nullptr;
  QComboBox* fieldType_ = nullptr;
  QStackedWidget* panels_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QTableWidget* columns_ = nullptr;
  QTableWidget* indexes_ = nullptr;
  QList<QWidget*> editButtons_;
  QPlainTextEdit* sql_ = nullptr;
  QToolButton* view_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  TSqlMessageForm* messageForm_ = nullptr;
};

}  // namespace quarrow::ui
