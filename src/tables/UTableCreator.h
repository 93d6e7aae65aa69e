#pragma once
// CREATE TABLE and CREATE INDEX statements of one database kind built from a table structure,
// run through the side's SQL executor; table, column and index names checked and cleaned.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"
#include "db/UDBHelper.h"
#include "db/UTableInfo.h"

namespace quarrow {

class TSqlExecutor;

class TTableCreator : public TObject {
 public:
  // The column being written.
  struct TFieldInfo {
    std::string Name;
    std::string DataType;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
    // The default is an expression of the destination (getdate()), written unquoted.
    bool DefaultIsExpression = false;
  };

  TTableCreator();
  ~TTableCreator() override;

  std::string CreateSql;
  std::vector<std::string> IndexSqls;
  // The name of each index statement's index.
  std::vector<std::string> IndexNames;
  std::vector<std::string> ColumnNames;
  std::string DefaultType;
  std::vector<std::string> TypeNames;
  std::vector<std::string> TypeModes;
  std::vector<std::string> NoKeyTypes;

  void SetTableInfo(TTableInfo* info) { tableInfo_ = info; }
  virtual void SetExecutor(TSqlExecutor* executor) { executor_ = executor; }

  // Builds every statement, runs CREATE TABLE and then each index statement.
  bool CreateTable();
  bool CreateTableOnly();
  // The index statements built last (after a data load). Every one is tried; when any fails,
  // raises one message that names each index that failed and why.
  bool CreateIndexes();
  void BuildSql();
  std::string GetSql() const;

  std::string CleanTableName(const std::string& name) const;
  std::string CleanFieldName(const std::string& name) const;
  std::string ValidateTableName(const std::string& name) const;
  std::string ValidateFieldName(const std::string& name) const;
  std::string ValidateIndexName(const std::string& name) const;

  virtual int GetMaxTableNameLength() const { return 255; }
  virtual int GetMaxFieldNameLength() const { return 255; }
  virtual bool SupportsAutoIncrement() const { return false; }
  virtual bool SupportsDefault() const { return true; }
  virtual bool SupportsNotNull() const { return true; }
  virtual bool SupportsIndexes() const { return true; }
  const TDBHelper& Helper() const { return *helper_; }
  // [DBImport] DefaultFieldType, when set, is the type of columns that have none.
  void UseDefaultFieldType(const std::string& configured);

 protected:
  // Called by the kinds' constructors: lists, helper and type modes.
  void Initialize();
  virtual void BeforeExecute() {}
  virtual void AfterExecute() {}
  virtual std::unique_ptr<TDBHelper> CreateHelper() const = 0;
  virtual std::string GetQualifiedTableName() const;
  virtual std::string GetColumnType(const std::string& type) const { return type; }
  // An expression (getdate()) goes in parentheses; a literal is quoted, its quotes doubled.
  virtual std::string GetDefaultClause(const TFieldInfo& field) const;
  virtual std::string GetAutoIncrementClause() const = 0;
  virtual std::string GetTableSuffix() const { return {}; }
  // " where ..." leaving rows out of a unique index the way the source's unique index does.
  virtual std::string GetUniqueIndexFilter(const std::vector<std::string>&) const { return {}; }
  const TTableInfo& TableInfo() const { return *tableInfo_; }
  virtual bool IndexNamesPerTable() const { return true; }
  virtual void FillTypeNames() = 0;
  virtual void FillNoKeyTypes() = 0;
  virtual std::string NormalizeName(const std::string& name) const { return name; }

 private:
  void BuildColumnNames();
  void MarkNotNull();
  void BuildCreateSql();
  void BuildIndexSqls();
  bool Execute(const std::string& sql);
  std::string CleanName(const std::string& name, bool field) const;
  std::string ValidateName(const std::string& name, int maximum, const char* what) const;

  TTableInfo* tableInfo_ = nullptr;  // not owned
  std::string tableName_;             // of the index statements built last
  TSqlExecutor* executor_ = nullptr;  // not owned
  std::unique_ptr<TDBHelper> helper_;
};

class TMsSqlTableCreator : public TTableCreator {
 public:
  TMsSqlTableCreator() { Initialize(); }
  int GetMaxFieldNameLength() const override { return 128; }
  bool SupportsAutoIncrement() const override { return true; }

 protected:
  std::unique_ptr<TDBHelper> CreateHelper() const override;
  std::string GetDefaultClause(const TFieldInfo& field) const override;
  std::string GetAutoIncrementClause() const override { return " IDENTITY"; }
  std::string GetUniqueIndexFilter(const std::vector<std::string>& columns) const override;
  void FillTypeNames() override;
  void FillNoKeyTypes() override;
};

class TSqliteTableCreator : public TTableCreator {
 public:
  TSqliteTableCreator() { Initialize(); }
  bool SupportsAutoIncrement() const override { return true; }

 protected:
  std::unique_ptr<TDBHelper> CreateHelper() const override;
  std::string GetAutoIncrementClause() const override { return " PRIMARY KEY AUTOINCREMENT"; }
  bool IndexNamesPerTable() const override { return false; }
  void FillTypeNames() override;
  void FillNoKeyTypes() override;
};

// The creator of database kind `kind` ("TMsSqlTableCreator" for "MsSql"), created by name.
std::unique_ptr<TTableCreator> NewTableCreator(std::string_view kind);

}  // namespace quarrow
