// Sessions of several tables through the session executor: one item's failure does not stop
// the others, and the summary names the failed items.
#include <gmock/gmock.h>

#include "convert/ConvertFixture.h"
#include "db/UDBDictionary.h"
#include "db/UMsSqlDBDictionary.h"
#include "session/UQuerySourceOptions.h"
#include "session/USessionDatabases.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

// The target side of a run over a connection of its own to the test server, its dictionary
// counting how often a schema's table list is read.
class CountingTargetFactory : public TDBObjectFactory {
 public:
  explicit CountingTargetFactory(const TdsTestServer& server)
      : TDBObjectFactory(TDBConvertApp::Instance().DestDBFactory()->GetDBType()) {
    PointAtTestServer(GetConnection(), server);
    GetConnection().Open();
    dictionary_.SetConnection(&GetConnection());
  }
  TDBDictionary& GetDictionary() override { return dictionary_; }
  int TableListReads() const { return dictionary_.reads; }
  void ResetReads() { dictionary_.reads = 0; }

 private:
  struct Dictionary : TMsSqlDBDictionary {
    std::vector<std::string> GetTableNames(const std::string& schema) override {
      ++reads;
      return TMsSqlDBDictionary::GetTableNames(schema);
    }
    int reads = 0;
  };
  Dictionary dictionary_;
};

class MultiItemRunTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    for (const char* t : {"a", "b", "c"}) {
      Source(std::string("create table ") + t + " (id integer, v text)");
      Source(std::string("insert into ") + t + " values (1, 'one'), (2, 'two')");
    }
    Target("create table dbo.a (id int, v nvarchar(10))");
    Target("create table dbo.c (id int, v nvarchar(10))");
    // b takes appended rows but cannot be emptied for Replace: a row of another table refers to
    // the row it holds.
    Target("create table dbo.b (id int primary key, v nvarchar(10))");
    Target("insert into dbo.b values (7, 'old')");
    Target("create table dbo.b_refs (b_id int references dbo.b (id))");
    Target("insert into dbo.b_refs values (7)");
  }

  // `loadType` as tables-to-tables sessions write it: "0" replaces, "1" appends.
  std::string TablesSession(const std::string& loadType) {
    return WriteSession("tables.ula", "TableSetToTableSet",
                        "SourceSchema=main\r\nSelectedItems=a,b,c\r\nDestSchema=dbo\r\nTableMaps=-1;a;a|-1;b;b|-1;c;c\r\n"
                        "LoadType=" + loadType + "\r\nErrorsToAllow=0\r\n");
  }
};

TEST_F(MultiItemRunTest, AFailedItemIsReportedAndTheOthersRun) {
  RunOutcome outcome = RunSession(TablesSession("0"));
  ASSERT_TRUE(outcome.executed);
  ASSERT_EQ(outcome.items.size(), 3u);
  EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
  EXPECT_EQ(outcome.items[1].Result, "Failed");
  EXPECT_EQ(outcome.items[2].Result, "Success");
  EXPECT_THAT(outcome.log, HasSubstr("Convert Failed\nConvertSessionExecutor.Convert GridDataConverter.Execute Exception\n"
                                     "delete from [dbo].[b]"));
  EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 4\nEnd Convert\nTotal 3 tables\nConverted 3 tables\n"
                                     "Succeeded 2 tables\nFailed (partly) 1 tables\nFailed (partly) tables:\nb\n"));
  EXPECT_EQ(TargetRows("select count(*) from dbo.a"), (Rows{{"2"}}));
  EXPECT_EQ(TargetRows("select id, v from dbo.b"), (Rows{{"7", "old"}}));
  EXPECT_EQ(TargetRows("select count(*) from dbo.c"), (Rows{{"2"}}));
}

TEST_F(MultiItemRunTest, StopDuringTheSecondItemStartsNoFurtherItem) {
  RunOutcome outcome = RunSession(TablesSession("1"), [](TConvertSessionExecutor& executor) {
    executor.Converter().ProcessMessages = [&executor] {
      if (executor.Results.size() == 1) executor.Stop();
    };
  });
  ASSERT_EQ(outcome.items.size(), 2u);
  EXPECT_EQ(outcome.items[1].Result, "Partly");
  EXPECT_THAT(outcome.log, HasSubstr("Converted 2 tables\n"));
  EXPECT_EQ(TargetRows("select count(*) from dbo.c"), (Rows{{"0"}}));
}

TEST_F(MultiItemRunTest, EachItemReadsTheTargetsTableListOnce) {
  CountingTargetFactory target(server);
  std::unique_ptr<TRunContext> context = NewRunContext();
  context->Databases.Target = &target;
  // Loading the session lists the schema's tables for the session itself; only the run counts.
  RunOutcome outcome = RunSessionIn(*context, TablesSession("1"),
                                    [&target](TConvertSessionExecutor&) { target.ResetReads(); });
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const TItemResult& item : outcome.items) EXPECT_EQ(item.Result, "Success") << outcome.log;
  EXPECT_EQ(target.TableListReads(), 3);
}

TEST_F(MultiItemRunTest, ATableCreatedByAnItemIsWrittenByTheLaterItemsMappedToIt) {
  std::string path =
      WriteSession("merged.ula", "TableSetToTableSet",
                   "SourceSchema=main\r\nSelectedItems=a,b,c\r\nDestSchema=dbo\r\n"
                   "TableMaps=-1;a;merged|-1;b;merged|-1;c;merged\r\nLoadType=1\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const TItemResult& item : outcome.items) EXPECT_EQ(item.Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select count(*) from dbo.merged"), (Rows{{"6"}}));
}

TEST_F(MultiItemRunTest, MissingTablesAreCreatedFromTheSourceWithKeysDefaultsAndIndexes) {
  Source("create table items (id integer primary key autoincrement, name text not null default 'x', "
         "code varchar(20) unique, price numeric(10,2) default 0, active boolean default 'true', "
         "created datetime default CURRENT_TIMESTAMP, note text, weight real, raw blob, qty int default null)");
  Source("create index ix_code_price on items (code, price)");
  Source("insert into items (id, name, code, price, active, created, note, weight, raw, qty) values "
         "(5, 'Tee', 'T-1', 12.5, 1, '2024-01-02 03:04:05', NULL, 0.1, x'00ff', 3), "
         "(9, '茶', 'T-2', 3.25, 0, '2024-02-03 04:05:06', 'ok', 1e300, NULL, NULL)");
  std::string path = WriteSession("items.ula", "TableSetToTableSet",
                                  "SourceSchema=main\r\nSelectedItems=items\r\nDestSchema=dbo\r\nTableMaps=-1;items;items\r\n"
                                  "LoadType=0\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 1u);
  EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;

  std::unique_ptr<TTableInfo> created =
      TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", "items");
  EXPECT_EQ(created->FieldNames, (std::vector<std::string>{"id", "name", "code", "price", "active", "created", "note",
                                                           "weight", "raw", "qty"}));
  EXPECT_EQ(created->FieldTypes.Value("id"), "bigint");
  EXPECT_EQ(created->FieldTypes.Value("name"), "nvarchar(MAX)");
  EXPECT_EQ(created->FieldTypes.Value("code"), "nvarchar(20)");
  EXPECT_EQ(created->FieldTypes.Value("price"), "numeric(10,2)");
  EXPECT_EQ(created->FieldTypes.Value("active"), "bit");
  EXPECT_EQ(created->FieldTypes.Value("created"), "datetime2");
  EXPECT_EQ(created->FieldTypes.Value("weight"), "float");
  EXPECT_EQ(created->FieldTypes.Value("raw"), "varbinary(MAX)");
  EXPECT_TRUE(TextToBool(created->Identities.Value("id")));
  EXPECT_TRUE(TextToBool(created->PrimaryKeys.Value("id")));
  EXPECT_THAT(created->Defaults.Value("active"), HasSubstr("1"));
  EXPECT_THAT(LowerCase(created->Defaults.Value("created")), HasSubstr("sysutcdatetime()"));
  EXPECT_EQ(created->Defaults.Value("qty"), "");  // DEFAULT NULL is no default
  EXPECT_EQ(TargetRows("select id, name, code, price, active, convert(varchar(19), created, 120), note, weight, "
                       "raw, qty from dbo.items order by id"),
            (Rows{{"5", "Tee", "T-1", "12.50", "True", "2024-01-02 03:04:05", "<null>", "0.1", std::string("\0\xff", 2), "3"},
                  {"9", "茶", "T-2", "3.25", "False", "2024-02-03 04:05:06", "ok", "1e+300", "<null>", "<null>"}}));
  // The indexes come after the rows: the multi-column one and the unique one on code.
  std::string indexes;
  for (const auto& [name, columns] : created->IndexColumns.Entries()) indexes += name + "(" + columns + ") ";
  EXPECT_THAT(indexes, HasSubstr("(code,price)"));
  EXPECT_THAT(indexes, HasSubstr("(code)"));
}

TEST_F(MultiItemRunTest, StructOnlyCreatesTablesToBeCreatedWithoutRows) {
  Source("create table \"order lines\" (id integer primary key, qty int)");
  Source("create index ix_qty on \"order lines\" (qty)");
  Source("insert into \"order lines\" values (1, 2)");
  std::string path = WriteSession("struct.ula", "TableSetToTableSet",
                                  "SourceSchema=main\r\nSelectedItems=\"order lines\"\r\nDestSchema=dbo\r\n"
                                  "TableMaps=-1;order lines;To Be Created\r\nLoadType=Struct Only\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 1u);
  EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select count(*) from dbo.[order lines]"), (Rows{{"0"}}));
  std::unique_ptr<TTableInfo> created =
      TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", "order lines");
  EXPECT_EQ(created->FieldNames, (std::vector<std::string>{"id", "qty"}));
  EXPECT_EQ(created->IndexColumns.Value("ix_qty"), "qty");
}

}  // namespace
}  // namespace quarrow::test


namespace quarrow::test {
namespace {

TEST_F(MultiItemRunTest, QueryResultsGiveTheColumnsOfANewTable) {
  Source("create table m (id integer, label text, amount real, at datetime, pic blob)");
  Source("insert into m values (1, 'x', 1.5, '2024-01-01 00:00:00', x'01')");
  std::unique_ptr<TRunContext> context = NewRunContext();
  TQuerySourceOptions query;
  query.BindRunContext(context.get());
  query.QueryOptions.Sql = "select id, label, amount, pic from m";
  std::unique_ptr<TDestTableCreation> creation = NewDestTableCreation(context.get());
  ASSERT_TRUE(creation);
  EXPECT_EQ(creation->CreateFromSource(query, "dbo", "from query"), "from_query");
  std::unique_ptr<TTableInfo> created =
      TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", "from_query");
  EXPECT_EQ(created->FieldNames, (std::vector<std::string>{"id", "label", "amount", "pic"}));
  EXPECT_EQ(created->FieldTypes.Value("id"), "bigint");
  EXPECT_EQ(created->FieldTypes.Value("amount"), "float");
  EXPECT_EQ(created->FieldTypes.Value("pic"), "varbinary(MAX)");
  EXPECT_THAT(created->FieldTypes.Value("label"), ::testing::StartsWith("nvarchar"));
}

}  // namespace
}  // namespace quarrow::test
