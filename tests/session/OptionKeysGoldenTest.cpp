// The exact text every option model writes, default and fully set: key names, their order and
// which keys are written when must never change, or older versions misread newer files.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "session/UConvertMiscOptions.h"
#include "session/UConvertTypeOptions.h"
#include "session/UDestSetContainOptions.h"
#include "session/UNItemMapOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

struct GoldenCase {
  const char* name;
  std::function<std::unique_ptr<TDataConvertModel>()> make;
  const char* expected;
};

template <class Model>
std::function<std::unique_ptr<TDataConvertModel>()> Made(std::function<void(Model&)> fill = {}) {
  return [fill] {
    auto model = std::make_unique<Model>();
    if (fill)
      fill(*model);
    return model;
  };
}

std::vector<TItemMapItem>& SharedItems() {
  static std::vector<TItemMapItem> items;
  return items;
}

const GoldenCase kGoldenCases[] = {
    {"MiscDefault", Made<TConvertMiscOptions>(), "[Load]\nErrorsToAllow=0\nLogFile=\n"},
    {"MiscFull", Made<TConvertMiscOptions>([](auto& m) {
       m.ErrorsToAllow = 7;
       m.LogFile = "/logs/run.log";
     }),
     "[Load]\nErrorsToAllow=7\nLogFile=/logs/run.log\n"},
    {"RowsDefault", Made<TConvertRowsSelectOptions>(), "[Load]\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\n"},
    {"RowsFull", Made<TConvertRowsSelectOptions>([](auto& m) {
       m.LoadRowsType = "Part";
       m.LoadRows = 10;
       m.SkipRows = 5;
     }),
     "[Load]\nLoadRowsType=Part\nLoadRows=10\nSkipRows=5\n"},
    {"LobDefault", Made<TLobConvertOptions>(), "[Load]\nExportBlob=0\nExportClob=0\n"},
    {"LobFull", Made<TLobConvertOptions>([](auto& m) { m.ExportBlob = m.ExportClob = true; }),
     "[Load]\nExportBlob=1\nExportClob=1\n"},
    {"BlobDefault", Made<TBlobUnloadOptions>(),
     "[Load]\nExportBlob=0\nExportClob=0\nToSeparateFile=0\nFolderRoot=\nFolderFileCount=1000\n"},
    {"BlobFull", Made<TBlobUnloadOptions>([](auto& m) {
       m.ExportBlob = true;
       m.ToSeparateFile = true;
       m.FolderRoot = "/lobs";
       m.FolderFileCount = 250;
     }),
     "[Load]\nExportBlob=1\nExportClob=0\nToSeparateFile=1\nFolderRoot=/lobs\nFolderFileCount=250\n"},
    {"TypeDefault", Made<TConvertTypeOptions>(),
     "[Load]\nConvertType=\nSourceType=\nDestType=\nSourceStoreType=\n"},
    {"TypeFull", Made<TConvertTypeOptions>([](auto& m) {
       m.ConvertType = "TableToTable";
       m.SourceType = "Table";
       m.DestType = "Table";
       m.SourceStoreType = "SQLite";
     }),
     "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceStoreType=SQLite\n"},
    {"DestSchemaDefault", Made<TDestSchemaOptions>(), "[Load]\nDestSchema=\n"},
    {"DestSchemaFull", Made<TDestSchemaOptions>([](auto& m) { m.DestSchema = "sales"; }),
     "[Load]\nDestSchema=sales\n"},
    {"DestTableDefault", Made<TDestTableOptions>(),
     "[Load]\nDestTable=\nLoadType=1\nSaveToSqlFile=\nSqlToSqlEncoding=\n"},
    {"DestTableUpdate", Made<TDestTableOptions>([](auto& m) {
       m.DestTable = "people";
       m.LoadType = "Update";
       m.UpdateKey = "id";
       m.SaveToSqlFile = "/out/p.sql";
       m.SqlToSqlEncoding = "UTF-8";
     }),
     "[Load]\nDestTable=people\nLoadType=2\nUpdateKey=id\nSaveToSqlFile=/out/"
     "p.sql\nSqlToSqlEncoding=UTF-8\n"},
    {"DestTableStructOnly", Made<TDestTableOptions>([](auto& m) {
       m.DestTable = "people";
       m.LoadType = "Struct Only";
       m.UpdateKey = "id";
     }),
     "[Load]\nDestTable=people\nLoadType=Struct Only\nSaveToSqlFile=\nSqlToSqlEncoding=\n"},
    {"BatchDefault", Made<TDestBatchDBOptions>(), "[Load]\nLoadType=\n"},
    {"BatchUpsert", Made<TDestBatchDBOptions>([](auto& m) {
       m.LoadType = "Upsert";
       m.UpdateKey = "code";
     }),
     "[Load]\nLoadType=Upsert\nUpdateKey=code\n"},
    {"BatchAppend", Made<TDestBatchDBOptions>([](auto& m) {
       m.LoadType = "Append";
       m.UpdateKey = "code";
     }),
     "[Load]\nLoadType=Append\n"},
    {"SourceSchemaDefault", Made<TSourceSchemaOptions>(), "[Load]\nSourceSchema=\nShowViews=0\n"},
    {"SourceSchemaFull", Made<TSourceSchemaOptions>([](auto& m) {
       m.SourceSchema = "main";
       m.ShowViews = true;
     }),
     "[Load]\nSourceSchema=main\nShowViews=1\n"},
    {"SourceTableFull", Made<TSourceTableOptions>([](auto& m) { m.SourceTable = "people"; }),
     "[Load]\nSourceTable=people\n"},
    {"QueryDefault", Made<TSourceQueryOptions>(), "[Load]\nSql=\n"},
    {"QueryFull", Made<TSourceQueryOptions>([](auto& m) { m.Sql = "select *\r\nfrom t"; }),
     "[Load]\nSql=select *{<br>}from t\n"},
    {"ItemsFull", Made<TSourceItemsOptions>([](auto& m) {
       m.SelectedItems = {"a", "b c"};
     }),
     "[Load]\nSelectedItems=a,\"b c\"\n"},
    {"QuerySourceDefault", Made<TQuerySourceOptions>(),
     "[Load]\nColumns=\nSelectedColumnNames=\nMapColumns=0\nSql=\n"},
    {"QuerySourceFull", Made<TQuerySourceOptions>([](auto& m) {
       m.AddSelectedColumn(2, "name");
       m.AddSelectedColumn(0, "id");
       m.MapColumns = true;
       m.QueryOptions.Sql = "select id, name from t";
     }),
     "[Load]\nColumns=3|1\nSelectedColumnNames=name|id\nMapColumns=1\nSql=select id, name from t\n"},
    {"TableSourceDefault", Made<TTableSourceOptions>(),
     "[Load]\nColumns=\nSelectedColumnNames=\nMapColumns=0\nSourceSchema=\nShowViews=0\nSourceTable=\n"},
    {"TableSourceFull", Made<TTableSourceOptions>([](auto& m) {
       m.AddSelectedColumn(1, "code");
       m.SchemaOptions.ShowViews = true;
       m.SetSchema("main");
       m.SetItemName("people");
     }),
     "[Load]\nColumns=2\nSelectedColumnNames=code\nMapColumns=0\nSourceSchema=main\nShowViews=1\nSourceTable="
     "people\n"},
    {"TableDestDefault", Made<TTableDestOptions>(),
     "[Load]\nDestSchema=\nDestTable=\nLoadType=1\nSaveToSqlFile=\nSqlToSqlEncoding=\nDestFields=\n"},
    {"TableDestFull", Made<TTableDestOptions>([](auto& m) {
       m.SchemaOptions.DestSchema = "dbo";
       m.TableOptions.DestTable = "people";
       m.TableOptions.LoadType = "Upsert";
       m.TableOptions.UpdateKey = "id";
       m.AddField({"id", "", "", false});
       m.AddField({"born", "yyyy-mm-dd", "NULL", false});
     }),
     "[Load]\nDestSchema=dbo\nDestTable=people\nLoadType=3\nUpdateKey=id\nSaveToSqlFile=\nSqlToSqlEncoding="
     "\nDestFields=id;;;|born;;yyyy-mm-dd;NULL\n"},
    {"ChoiceFull", Made<TSchemaChoiceOptions>([](auto& m) {
       m.SchemaOptions.SourceSchema = "main";
       m.ItemsOptions.SelectedItems = {"a", "b"};
     }),
     "[Load]\nSourceSchema=main\nShowViews=0\nSelectedItems=a,b\n"},
    {"ContainFull", Made<TSchemaContainOptions>([](auto& m) {
       m.SchemaOptions.DestSchema = "dbo";
       m.BatchOptions.LoadType = "Update";
     }),
     "[Load]\nDestSchema=dbo\nLoadType=Update\nUpdateKey=\n"},
    {"MapsFull",
     [] {
       SharedItems() = {{true, "a", "A"}, {false, "b", "To Be Created"}};
       auto model = std::make_unique<TTableItemMapDestColumnOptions>(SharedItems());
       model->FieldsMaps.Set("a", "x=y");
       return std::unique_ptr<TDataConvertModel>(std::move(model));
     },
     "[Load]\nTableMaps=-1;a;A|0;b;To Be Created\nFieldsMaps=a=x=y\n"},
};

TEST(OptionKeys, WrittenTextStaysAsItWas) {
  test::TempDir dir;
  for (const GoldenCase& c : kGoldenCases) {
    std::string path = dir.File(std::string(c.name) + ".ini");
    c.make()->SaveToFile(path, "Load");
    EXPECT_EQ(test::ReadBytes(path), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quarrow
