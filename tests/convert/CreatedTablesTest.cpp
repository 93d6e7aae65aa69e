// "Tables To Tables" into an empty target: Quarrow creates every table from its SQLite source
// (keys, identities, defaults, indexes), loads the rows, adds the indexes, and every value reads
// back as it was. "Similar Tables To 1 Table" with Replace empties its destination once.
#include <gmock/gmock.h>

#include "convert/ConvertFixture.h"
#include "db/UDBDictionary.h"
#include "engine/UDBImportSettings.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

// Adds nothing to ConvertFixture; each test builds its own source and target tables with Source
// and Target and runs a session with RunSession.
class CreatedTablesTest : public ConvertFixture {};

TEST_F(CreatedTablesTest, EveryTableIsCreatedLoadedAndIndexed) {
  Source("create table customers (id integer primary key autoincrement, name text not null, "
         "vip boolean default 'true', note text default null, score int default null, since date)");
  Source("create table \"order] lines\" (order_id integer, line integer, sku varchar(20), qty numeric, "
         "price decimal(10,2), extra, primary key (order_id, line))");
  Source("create unique index ux_sku on \"order] lines\" (order_id, sku)");
  Source("create index ix_since on customers (since)");
  // Row 1 holds a double that needs all 17 digits and a blob with a zero byte; row 2 holds a tiny
  // negative real and an empty text, and all of these must come back unchanged.
  Source("create table \"with blanks\" (k integer primary key, v real, b blob, t text)");
  // The view is not in SelectedItems, so the run yields three items, one for each listed table.
  Source("create view customer_names as select name from customers");
  Source("insert into customers (id, name, vip, note, score, since) values "
         "(3, 'Åsa', 1, NULL, NULL, '2021-03-04'), (8, '😀 \"quoted\" ''x''', 0, 'n', -5, NULL)");
  Source("insert into \"order] lines\" values (1, 1, 'A-1', 2, 9.99, 'text'), (1, 2, 'B-2', 0.5, 0, 42), "
         "(2, 1, NULL, NULL, NULL, NULL)");
  Source("insert into \"with blanks\" values (1, 0.30000000000000004, x'00ff10', 'tab\tnew\nline'), "
         "(2, -1e-300, NULL, '')");
  std::string path = WriteSession(
      "all.ula", "TableSetToTableSet",
      "SourceSchema=main\r\nSelectedItems=customers,\"order] lines\",\"with blanks\"\r\nDestSchema=dbo\r\n"
      "TableMaps=-1;customers;customers|-1;order] lines;order] lines|-1;with blanks;with blanks\r\n"
      "LoadType=0\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const auto& item : outcome.items) EXPECT_EQ(item.Result, "Success") << item.Name << "\n" << outcome.log;

  // The destination dictionary describes the tables as they were created, so the checks below read
  // keys, identities, defaults and indexes from it rather than from the session.
  TDBDictionary& target = TDBConvertApp::Instance().DestDBFactory()->GetDictionary();
  auto customers = target.GetTableInfo("dbo", "customers");
  // The SQLite integer primary key with autoincrement is expected to become an identity column.
  EXPECT_TRUE(TextToBool(customers->Identities.Value("id")));
  // The source default 'true' on a boolean column is only expected to contain 1 on the target.
  EXPECT_THAT(customers->Defaults.Value("vip"), HasSubstr("1"));
  EXPECT_EQ(customers->IndexColumns.Value("ix_since"), "since");
  auto lines = target.GetTableInfo("dbo", "order] lines");
  EXPECT_TRUE(TextToBool(lines->PrimaryKeys.Value("order_id")));
  EXPECT_TRUE(TextToBool(lines->PrimaryKeys.Value("line")));
  EXPECT_EQ(lines->FieldTypes.Value("extra"), "nvarchar(MAX)");  // no declared type, texts and numbers
  EXPECT_EQ(lines->FieldTypes.Value("qty"), "numeric(38,1)");      // no precision: the values' scale
  // The unique index holds a key column and is not created again; the key covers it.

  EXPECT_EQ(TargetRows("select id, name, vip, note, score, convert(varchar(10), since, 23) from dbo.customers order by id"),
            (Rows{{"3", "Åsa", "True", "<null>", "<null>", "2021-03-04"},
                  {"8", "😀 \"quoted\" 'x'", "False", "n", "-5", "<null>"}}));
  // Inside brackets a closing bracket is doubled, so order] lines is written [order]] lines].
  EXPECT_EQ(TargetRows("select order_id, line, sku, qty, price, extra from dbo.[order]] lines] order by order_id, line"),
            (Rows{{"1", "1", "A-1", "2.0", "9.99", "text"},
                  {"1", "2", "B-2", "0.5", "0.00", "42"},
                  {"2", "1", "<null>", "<null>", "<null>", "<null>"}}));
  // The length 3 is needed: a plain literal would end at the zero byte and give an empty string.
  EXPECT_EQ(TargetRows("select k, v, b, t from dbo.[with blanks] order by k"),
            (Rows{{"1", "0.30000000000000004", std::string("\0\xff\x10", 3), "tab\tnew\nline"},
                  {"2", "-1e-300", "<null>", ""}}));
}

// LoadType=1 is the load type the file's header calls Replace.
TEST_F(CreatedTablesTest, SimilarTablesWithReplaceEmptyTheirDestinationOnce) {
  for (const char* t : {"jan", "feb", "mar"}) {
    Source(std::string("create table ") + t + " (id integer, v text)");
    Source(std::string("insert into ") + t + " values (1, '" + t + "'), (2, '" + t + "')");
  }
  Target("create table dbo.q1 (id int, v nvarchar(10))");
  // The row 99 must be gone after the run, which shows the destination was emptied.
  Target("insert into dbo.q1 values (99, 'old')");
  std::string path = WriteSession("q1.uls", "TableSetToTable",
                                  "SourceSchema=main\r\nSelectedItems=jan,feb,mar\r\nDestSchema=dbo\r\nDestTable=q1\r\n"
                                  "LoadType=1\r\nDestFields=id;int;;|v;nvarchar;;\r\nErrorsToAllow=0\r\n");
  // If each of the three items emptied dbo.q1 again, only mar's two rows would be left; emptying
  // once leaves two rows per month.
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const auto& item : outcome.items) EXPECT_EQ(item.Result, "Success") << outcome.log;
  // Three tables of two rows each make 6.
  EXPECT_EQ(outcome.totalConverted, 6);
  EXPECT_EQ(TargetRows("select v, count(*) from dbo.q1 group by v order by v"),
            (Rows{{"feb", "2"}, {"jan", "2"}, {"mar", "2"}}));
}

TEST_F(CreatedTablesTest, EachOfSimilarTablesReadsItsDatesByItsOwnValues) {
  // The first table leaves the order of day and month open; the second writes day first. The one
  // destination must not read the second table by the first one's order.
  Source("create table early (id integer, at text)");
  Source("insert into early values (1, '2022-02-01 10:00:00'), (2, '2022-05-17 15:20:00')");
  Source("create table late (id integer, at text)");
  Source("insert into late values (3, '13/01/2024 08:00:00'), (4, '2024-01-07'), (5, '25/01/2024 12:00:00')");
  // The run goes once with one statement per row (0) and once in bulk batches of 500, because the
  // two write paths read the dates separately.
  for (int batchRows : {0, 500}) {
    SCOPED_TRACE(batchRows == 0 ? "row path" : "bulk path");
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    // Dropping and recreating the table gives each pass an empty destination, since LoadType=0
    // does not empty it.
    Target("drop table if exists dbo.dated");
    Target("create table dbo.dated (id int, at datetime2)");
    std::string path = WriteSession("dated.uls", "TableSetToTable",
                                    "SourceSchema=main\r\nSelectedItems=early,late\r\nDestSchema=dbo\r\nDestTable=dated\r\n"
                                    "LoadType=0\r\nDestFields=id;int;;|at;datetime2;detect per record;\r\nErrorsToAllow=0\r\n");
    RunOutcome outcome = RunSession(path);
    ASSERT_EQ(outcome.items.size(), 2u);
    for (const auto& item : outcome.items) EXPECT_EQ(item.Result, "Success") << outcome.log;
    // Style 120 prints yyyy-mm-dd hh:mi:ss. Row 3's 13/01/2024 can only be read day first, because
    // 13 is not a month, so 2024-01-13 shows the late table kept its own order. Row 4's ISO date
    // keeps month 01 and day 07.
    EXPECT_EQ(TargetRows("select id, convert(varchar(19), at, 120) from dbo.dated order by id"),
              (Rows{{"1", "2022-02-01 10:00:00"}, {"2", "2022-05-17 15:20:00"}, {"3", "2024-01-13 08:00:00"},
                    {"4", "2024-01-07 00:00:00"}, {"5", "2024-01-25 12:00:00"}}));
  }
}

}  // namespace
}  // namespace quarrow::test
