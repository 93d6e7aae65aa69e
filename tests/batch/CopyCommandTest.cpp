// One-line copies and session scripts, run as a user runs them: the quarrow binary against the
// TDS test server, with the logon on the command line and no session file written by hand.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "db/UniConnection.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "support/QuarrowProcess.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for running the binary against two real databases. Each test gets its own temp folder,
// test server, SQLite source and open target connection. Members are destroyed in reverse order,
// so the connections close before the server stops and the folder is removed.
class CopyCommandTest : public ::testing::Test {
 protected:
  // The source row counts are what later checks count on: orders has 3 rows, customers 2,
  // sales_2023 1 and sales_2024 2. The target starts with none of these tables, so each test
  // creates the destination shapes it needs.
  void SetUp() override {
    source = SqliteConnection(dir.File("shop.db"));
    source->Open();
    source->ExecSQL("create table orders (id integer primary key, customer text, total real)");
    source->ExecSQL("insert into orders values (1, 'Ann', 12.5), (2, 'Bo', 7.25), (3, 'Cy', 30)");
    source->ExecSQL("create table customers (id integer primary key, name text not null)");
    source->ExecSQL("insert into customers values (1, 'Ann'), (2, 'Bo')");
    source->ExecSQL("create table sales_2023 (id integer, amount integer)");
    source->ExecSQL("insert into sales_2023 values (1, 100)");
    source->ExecSQL("create table sales_2024 (id integer, amount integer)");
    source->ExecSQL("insert into sales_2024 values (1, 200), (2, 300)");
    // This connection is separate from the child process and is used only to inspect what the
    // binary wrote.
    target = std::make_unique<TUniConnection>();
    target->ProviderName = "SQL Server";
    PointAtTestServer(*target, server);
    target->Open();
  }

  // These keys give both logons on the command line, so no session file has to exist beforehand.
  // The password placed here is the text later checks look for, to prove that saved files and
  // scripts never hold it in plain form.
  std::vector<std::string> LogonKeys() const {
    return {"sqlite_database=" + dir.File("shop.db"), "mssql_server=127.0.0.1",
            "mssql_port=" + std::to_string(server.Port()), "mssql_username=sa",
            std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=server", "mssql_database=master",
            "logfile=run.log"};
  }
  // "quarrow copy KEYS... LOGON..."
  ProcessResult Copy(const std::vector<std::string>& keys) {
    // Argument order is the command name, then the test's keys, then the logon keys. For example,
    // Copy({"table=orders"}) runs "copy table=orders sqlite_database=... logfile=run.log".
    std::vector<std::string> args{"copy"};
    args.insert(args.end(), keys.begin(), keys.end());
    for (const auto& key : LogonKeys()) args.push_back(key);
    return RunQuarrow(dir, args);
  }
  // The rows of a target query, each "a|b|c", joined by "; ".
  std::string Target(const std::string& sql) {
    std::string text;
    // The separator goes before every row except the first. Rows {1,Ann} and {2,Bo} give "1|Ann;
    // 2|Bo", and no rows give "".
    for (const auto& row : QueryRows(*target, sql)) text += (text.empty() ? "" : "; ") + JoinString(row, "|");
    return text;
  }
  bool TargetHas(const std::string& table) {
    // The name is matched against sys.tables in any schema, so a table of that name under staging
    // would also make this true.
    return Target("select count(*) from sys.tables where name = '" + table + "'") == "1";
  }
  // An absent log yields "", so failure messages can append it even when the run never started
  // logging.
  std::string Log() { return TryReadFileBytes(dir.File("run.log")).value_or(""); }

  // Places the separator before every part except the first; an empty list gives "".
  static std::string JoinString(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
  }

  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<TUniConnection> source;
  std::unique_ptr<TUniConnection> target;
};

// Creating dbo.orders by hand is what lets this copy run without create=yes.
TEST_F(CopyCommandTest, OneTableGoesIntoTheColumnsOfItsNames) {
  // The destination lists its columns in another order and has one more: values follow the names.
  target->ExecSQL("create table dbo.orders (total float, note nvarchar(10), customer nvarchar(20), id int)");
  ProcessResult r = Copy({"table=orders"});
  // Appending stderr and the log to the failure message shows why the run failed.
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(Target("select id, customer, total, note from dbo.orders order by id"),
            "1|Ann|12.5|<null>; 2|Bo|7.25|<null>; 3|Cy|30|<null>");
  // "End Convert" in the log marks that the run reached its end.
  EXPECT_THAT(Log(), HasSubstr("End Convert"));

  // mode=replace empties the table first; to= names another table.
  target->ExecSQL("create table dbo.orders_copy (id int, customer nvarchar(20), total float)");
  target->ExecSQL("insert into dbo.orders_copy values (9, 'old', 0)");
  // The upper-case source name and the bracketed schema and table in to= show that both forms are
  // accepted. Row 9 must be gone afterwards, which proves replace emptied the table first.
  r = Copy({"table=ORDERS", "to=[dbo].[orders_copy]", "mode=replace"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(Target("select id, customer from dbo.orders_copy order by id"), "1|Ann; 2|Bo; 3|Cy");
}

TEST_F(CopyCommandTest, TablesAreChosenByListOrGlobAndCreatedWhenMissing) {
  struct Case {
    const char* tables;
    std::vector<std::string> created;
    std::vector<std::string> left;
  };
  // Each case gives the tables= value, the tables it must create and the ones it must leave
  // absent. The last case's list has a space after the comma.
  const std::vector<Case> cases = {
      {"all", {"orders", "customers", "sales_2023", "sales_2024"}, {}},
      {"SALES_*", {"sales_2023", "sales_2024"}, {"orders", "customers"}},
      {"customers, orders", {"customers", "orders"}, {"sales_2023", "sales_2024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tables);
    for (const char* t : {"orders", "customers", "sales_2023", "sales_2024"}) {
      // Dropping all four tables before each case means the created and left checks see only this
      // run's effect.
      target->ExecSQL(std::string("drop table if exists dbo.") + t);
    }
    ProcessResult r = Copy({std::string("tables=") + c.tables, "create=yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err << Log();
    for (const auto& table : c.created) EXPECT_TRUE(TargetHas(table)) << table;
    for (const auto& table : c.left) EXPECT_FALSE(TargetHas(table)) << table;
  }
  // These tables are the ones the last case, "customers, orders", created, so their rows are
  // checked after the loop.
  EXPECT_EQ(Target("select id, name from dbo.customers order by id"), "1|Ann; 2|Bo");
  EXPECT_EQ(Target("select id, customer, total from dbo.orders order by id"), "1|Ann|12.5; 2|Bo|7.25; 3|Cy|30");

  // Into another schema, which exists; struct creates without rows.
  target->ExecSQL("create schema staging");
  // The staging schema already exists, and to= names only a schema. sales_2024 has 2 source rows
  // but must arrive empty under mode=struct.
  ProcessResult r = Copy({"tables=sales_*", "to=staging", "mode=struct"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(Target("select count(*) from staging.sales_2024"), "0");
}

TEST_F(CopyCommandTest, UpsertCreatesTheTableOnceThenUpdatesChangedRowsAndInsertsNewOnes) {
  const std::vector<std::string> upsert = {"table=orders", "to=dbo.orders", "mode=upsert", "key=id", "create=yes"};
  // On the first run dbo.orders does not exist, so create=yes makes it, and the three rows are
  // inserted.
  ProcessResult r = Copy(upsert);
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(Target("select id, customer, total from dbo.orders order by id"), "1|Ann|12.5; 2|Bo|7.25; 3|Cy|30");

  source->ExecSQL("update orders set total = 99 where id = 2");
  source->ExecSQL("insert into orders values (4, 'Di', 1)");
  // This row exists only in the target. It must survive the rerun, which shows that upsert never
  // deletes rows missing from the source.
  target->ExecSQL("insert into dbo.orders values (50, 'target only', 5)");
  r = Copy(upsert);
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  // Row 2 is updated to 99, row 4 is inserted, rows 1 and 3 are unchanged and row 50 is kept.
  EXPECT_EQ(Target("select id, customer, total from dbo.orders order by id"),
            "1|Ann|12.5; 2|Bo|99; 3|Cy|30; 4|Di|1; 50|target only|5");

  // update changes matching rows only.
  source->ExecSQL("update orders set customer = 'Cyd' where id = 3");
  source->ExecSQL("insert into orders values (5, 'Ed', 2)");
  // There is no to= here, so the destination is the table named like the source. The key is given
  // as "ID" against a column named id.
  r = Copy({"table=orders", "mode=update", "key=ID"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  // Only "3|Cyd" comes back: row 3 was updated, while new row 5 was not inserted by mode=update.
  EXPECT_EQ(Target("select id, customer from dbo.orders where id in (3, 5) order by id"), "3|Cyd");
}

TEST_F(CopyCommandTest, AQueryLoadsATable) {
  target->ExecSQL("create table dbo.big_orders (id int, who nvarchar(20), total float)");
  target->ExecSQL("insert into dbo.big_orders values (7, 'old', 1)");
  // The SELECT holds a newline inside one argument. Its alias who pairs with the target column of
  // that name. total > 10 keeps rows 1 (12.5) and 3 (30), and replace drops the old row 7.
  ProcessResult r = Copy({"query=select id, customer as who, total\nfrom orders where total > 10", "to=big_orders",
                          "mode=replace"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(Target("select id, who, total from dbo.big_orders order by id"), "1|Ann|12.5; 3|Cy|30");
}

TEST_F(CopyCommandTest, ASavedCopyRunsAgainAsASessionToTheSameResult) {
  struct Case {
    std::vector<std::string> keys;
    std::string file;
    std::string check;
    std::string expected;
  };
  target->ExecSQL("create table dbo.big_orders (id int, who nvarchar(20), total float)");
  // save=orders has no extension and gets .uld. The query case is saved as .ulq and the
  // multi-table case as .ula, each checked by the file name in the case.
  const std::vector<Case> cases = {
      {{"table=orders", "mode=upsert", "key=id", "create=yes", "save=orders"}, "orders.uld",
       "select id, customer, total from dbo.orders order by id", "1|Ann|12.5; 2|Bo|44; 3|Cy|30"},
      {{"query=select id, customer as who, total from orders where total > 20", "to=dbo.big_orders", "mode=replace",
        "save=big.ulq"},
       "big.ulq", "select id, who, total from dbo.big_orders order by id", "2|Bo|44; 3|Cy|30"},
      {{"tables=sales_*", "mode=replace", "create=yes", "save=sales.ula"}, "sales.ula",
       "select (select count(*) from dbo.sales_2023), (select count(*) from dbo.sales_2024)", "2|2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // This resets the source between cases, undoing the changes made at the end of the previous
    // iteration, so each saved run starts from the same data.
    source->ExecSQL("update orders set total = 12.5 where id = 2");
    source->ExecSQL("delete from sales_2023 where id = 2");
    ProcessResult r = Copy(c.keys);
    ASSERT_EQ(r.exitCode, 0) << r.err << Log();
    // The session file keeps both logons, readable by its owner only, the password scrambled.
    const std::string saved = dir.File(c.file);
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0);
    // Only the owner may read and write the session file (mode 0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THAT(ReadBytes(saved), Not(HasSubstr(TdsTestServer::kPassword)));

    // The source changes after saving, so the session rerun must read the source again. Row 2
    // becomes 44 and sales_2023 goes to 2 rows, which gives the "2|2" of the third case.
    source->ExecSQL("update orders set total = 44 where id = 2");
    source->ExecSQL("insert into sales_2023 values (2, 5)");
    // No logon keys are passed here: the session file alone must supply both logons.
    r = RunQuarrow(dir, {"session=" + saved, "logfile=rerun.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err << ReadBytes(dir.File("rerun.log"));
    const std::string fromSession = Target(c.check);
    EXPECT_EQ(fromSession, c.expected);
    // The same copy from the command line lands the same.
    r = Copy(c.keys);
    ASSERT_EQ(r.exitCode, 0) << r.err << Log();
    EXPECT_EQ(Target(c.check), fromSession);
  }

  // run=no only saves: nothing is created until the session runs.
  for (const char* t : {"sales_2023", "sales_2024"}) target->ExecSQL(std::string("drop table dbo.") + t);
  ProcessResult r = Copy({"tables=sales_2023", "create=yes", "save=later.ula", "run=no"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_FALSE(TargetHas("sales_2023"));
  r = RunQuarrow(dir, {"session=" + dir.File("later.ula"), "logfile=rerun.log"});
  ASSERT_EQ(r.exitCode, 0) << r.err << ReadBytes(dir.File("rerun.log"));
  // 2 rows: sales_2023 holds (1, 100) and the (2, 5) inserted during the last loop iteration.
  EXPECT_EQ(Target("select count(*) from dbo.sales_2023"), "2");
}

TEST_F(CopyCommandTest, MistakesAreNamedInTheUsersTermsAndChangeNothing) {
  // The target shapes set up the refusals: dbo.orders exists but is empty, narrow has only id, and
  // sales_2023 has columns that do not match the source. The source table name contains "|".
  target->ExecSQL("create table dbo.orders (id int, customer nvarchar(20), total float)");
  target->ExecSQL("create table dbo.narrow (id int)");
  target->ExecSQL("create table dbo.sales_2023 (id int, note nvarchar(10), other int)");
  source->ExecSQL("create table \"odd|name\" (id integer)");
  struct Case {
    std::vector<std::string> keys;
    int exitCode;
    std::string message;
  };
  // In these cases exit code 2 marks keys that conflict on their own, and exit code 1 marks
  // problems found by looking at the databases. For tables=all only customers, odd|name and
  // sales_2024 are reported missing, because dbo.orders and dbo.sales_2023 exist.
  const std::vector<Case> cases = {
      {{"table=order"}, 1, "table=order: the source database has no table order (its tables: "},
      {{"table=orders", "mode=merge"}, 2, "mode=merge: give append, replace, update, upsert or struct"},
      {{"table=orders", "mode=upsert"}, 2, "mode=upsert needs key=COLUMN"},
      {{"table=orders", "mode=upsert", "key=order_id"}, 1, "key=order_id: dbo.orders has no column order_id"},
      {{"table=orders", "key=id"}, 2, "key= is used by mode=update and mode=upsert only"},
      {{"table=orders", "to=dbo.missing"}, 1, "dbo.missing; add create=yes to create it from orders"},
      {{"table=orders", "to=narrow"}, 1, "has no column for the source column(s) customer, total"},
      {{"table=odd|name", "create=yes"}, 1, "table odd|name: a name with \"|\" or \";\" cannot be created"},
      {{"tables=sales_*,invoices_*"}, 1, "no table of the source database matches invoices_*"},
      {{"tables=all"}, 1, "has no table customers, odd|name, sales_2024; add create=yes"},
      {{"tables=sales_2023"}, 1, "tables=sales_2023: dbo.sales_2023 has no column for the source column(s) amount of sales_2023"},
      {{"tables=all", "mode=upsert", "key=id"}, 2, "mode=upsert copies one table or a query"},
      {{"query=select 1"}, 2, "query= needs to=[SCHEMA.]TABLE"},
      {{"table=orders", "save=orders.ula"}, 2, "this copy is kept as a .uld session file"},
      {{"table=orders", "create=maybe"}, 2, "create=maybe: give yes or no"},
      {{"to=dbo.orders"}, 2, "give one of table=NAME, tables=LIST or query=SELECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front() + " " + c.message);
    ProcessResult r = Copy(c.keys);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // After every refusal nothing has changed. The whole tables=all run is refused even though
    // orders alone could load, and the wrongly named orders.ula is never written.
    EXPECT_EQ(Target("select count(*) from dbo.orders"), "0");
    EXPECT_FALSE(TargetHas("missing"));
    EXPECT_FALSE(TargetHas("customers"));
    EXPECT_FALSE(FileExists(dir.File("orders.ula")));
  }
}

TEST_F(CopyCommandTest, ARowThatCannotLandFailsTheRunIntoTheBadRowFile) {
  // SQLite stores the text 'lots' in the real column. The float column of the target cannot take
  // it.
  source->ExecSQL("insert into orders values (4, 'Di', 'lots')");
  target->ExecSQL("create table dbo.orders (id int, customer nvarchar(20), total float)");
  ProcessResult r = Copy({"table=orders"});
  EXPECT_EQ(r.exitCode, 1);
  // The three good rows still land while the run exits with 1, and the log names the bad-row file.
  EXPECT_EQ(Target("select id from dbo.orders order by id"), "1; 2; 3");
  EXPECT_THAT(Log(), HasSubstr("Bad File"));
}

TEST_F(CopyCommandTest, AScriptRunsTheSessionUnattendedFromAnyFolder) {
  // A session saved without running, then a script for it: the logon keys go into the session.
  target->ExecSQL("create table dbo.orders (id int, customer nvarchar(20), total float)");
  // run=no saves without loading. The logon keys that Copy adds are kept in the session, so the
  // script command needs none.
  ProcessResult r = Copy({"table=orders", "save=orders.uld", "run=no"});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  // The session is given by a relative name. The script must hold its absolute path, checked
  // below.
  r = RunQuarrow(dir, {"script", "session=orders.uld", "out=orders.sh"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("orders.sh Created."));
  const std::string script = ReadBytes(dir.File("orders.sh"));
  EXPECT_THAT(script, HasSubstr("#!/bin/sh\n"));
  EXPECT_THAT(script, HasSubstr("'session=" + dir.File("orders.uld") + "'"));
  // The script's log goes next to the session, named after it.
  EXPECT_THAT(script, HasSubstr("'logfile=" + dir.File("orders.log") + "'"));
  EXPECT_THAT(script, Not(HasSubstr(TdsTestServer::kPassword)));
  // Running from / shows that the script depends on no working folder. Its stderr is kept in
  // err.txt for the failure message.
  int status = std::system(("cd / && " + ShellQuote(dir.File("orders.sh")) + " 2>" + ShellQuote(dir.File("err.txt"))).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir.File("err.txt"));
  EXPECT_EQ(Target("select count(*) from dbo.orders"), "3");
  EXPECT_THAT(ReadBytes(dir.File("orders.log")), HasSubstr("End Convert"));

  // Without logon sections and without logon keys the script could not log on: refused.
  WriteBytes(dir.File("bare.uld"), "[Load]\nSourceTable=orders\nDestTable=orders\n");
  r = RunQuarrow(dir, {"script", "session=bare.uld", "out=bare.sh"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("has no [SourceDB] section"));
  // A refused script is not written at all.
  EXPECT_FALSE(FileExists(dir.File("bare.sh")));
  // Given with the command, the keys are stored in it (scrambled) and the script runs.
  std::vector<std::string> args{"script", "session=bare.uld", "out=bare.sh"};
  // Logon keys given with the script command are written into bare.uld, which the next two checks
  // read back.
  for (const auto& key : LogonKeys()) args.push_back(key);
  r = RunQuarrow(dir, args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(ReadBytes(dir.File("bare.uld")), HasSubstr("[TargetDB]"));
  EXPECT_THAT(ReadBytes(dir.File("bare.uld")), Not(HasSubstr(TdsTestServer::kPassword)));
  status = std::system(("cd / && " + ShellQuote(dir.File("bare.sh")) + " 2>" + ShellQuote(dir.File("err.txt"))).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir.File("err.txt"));
  // 6 rows: bare.uld names no load type, and its run adds the three source rows to the three
  // loaded by the first script.
  EXPECT_EQ(Target("select count(*) from dbo.orders"), "6");

  r = RunQuarrow(dir, {"script", "session=orders.uld"});
  // Without out= the command is refused as a usage error, with exit code 2.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("give out=FILE.sh"));
}

TEST_F(CopyCommandTest, HelpDocumentsTheCommands) {
  // Exit code 0 is expected for every help page asked for.
  ProcessResult r = RunQuarrow(dir, {"--help", "copy"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* key : {"table=NAME", "tables=LIST", "query=SELECT", "to=DEST", "mode=MODE", "key=COLUMN",
                          "create=yes", "save=FILE", "run=no"}) {
    EXPECT_THAT(r.out, HasSubstr(key));
  }
  r = RunQuarrow(dir, {"--help", "script"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("out=FILE.sh"));
  r = RunQuarrow(dir, {"--help"});
  // The general help must point to the per-command page.
  EXPECT_THAT(r.out, HasSubstr("--help copy"));
}

}  // namespace
}  // namespace quarrow::test
