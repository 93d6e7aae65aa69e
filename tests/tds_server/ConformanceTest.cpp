// The SQL Server behaviour the TDS test server promises, checked through FreeTDS db-lib: one row
// per behaviour, each in a database of its own.
#include <gtest/gtest.h>
#include <sybdb.h>
#include <sybfront.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/DbLibClient.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

namespace quarrow::test {
namespace {

using Row = std::vector<std::optional<std::string>>;
// Stands for a NULL cell in expected rows, as in the row {"7", kNull} of the conversion case.
constexpr std::nullopt_t kNull = std::nullopt;

// One behaviour: the batch to run and what it must produce. Rows, message and types left empty are
// not checked; error is always checked, with 0 meaning the batch must report none.
struct Case {
  // Printed with each failure to tell the rows apart.
  const char* name;
  // May hold several statements separated by semicolons or line breaks; all of them run as one
  // batch.
  std::string sql;
  // Only the last result set is compared, so earlier selects in a batch, such as the @@trancount
  // in the rollback case, do not matter.
  std::vector<Row> rows;  // expected rows of the batch's last result set
  // A case may expect both an error and rows: statement error leaves the batch going expects 2627
  // and a count of 2, because the batch goes on after the failed insert.
  int error = 0;          // expected number of the first error, 0 for none
  // Looked for as a substring of the first error's text.
  std::string message{};  // a part of the first error's text, where the text matters
  // Compared column by column with the names ClientType gives, e.g. decimal(38,6) for avg over a
  // decimal(10,2) column.
  std::vector<std::string> types{};  // the last result set's column types as db-lib sees them (ClientType)
};

// Text with NUL characters inside, from a literal.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N - 1 drops only the literal's terminating NUL, so Bytes("a\0b") is the three bytes a, NUL, b
  // rather than the single character a.
  return std::string(text, N - 1);
}

// A column's type as db-lib reports it: character types are all "char" to it, binary ones
// "binary"; sql_variant has no db-lib name.
std::string ClientType(const ResultSet& set, size_t c) {
  // Precision and scale are turned into text for every column, though only the decimal and time
  // types use them.
  const std::string precision = std::to_string(set.precisions[c]);
  const std::string scale = std::to_string(set.scales[c]);
  switch (set.types[c]) {
    case SYBINT1: return "tinyint";
    case SYBINT2: return "smallint";
    case SYBINT4: return "int";
    case SYBINT8: return "bigint";
    case SYBBIT: return "bit";
    case SYBREAL: return "real";
    case SYBFLT8: return "float";
    case SYBMONEY: return "money";
    case SYBDATETIME: return "datetime";
    // Both decimal codes get the same name, so a case cannot tell decimal from numeric.
    case SYBDECIMAL: case SYBNUMERIC: return "decimal(" + precision + "," + scale + ")";
    case SYBMSDATE: return "date";
    case SYBMSTIME: return "time(" + scale + ")";
    case SYBMSDATETIME2: return "datetime2(" + scale + ")";
    case SYBMSDATETIMEOFFSET: return "datetimeoffset(" + scale + ")";
    // Every character type reads as char, so a case checks only that a column is character, not
    // its width or whether it is an N-type.
    case SYBCHAR: case SYBVARCHAR: case SYBNVARCHAR: case SYBTEXT: case SYBNTEXT: return "char";
    case SYBBINARY: case SYBVARBINARY: case SYBIMAGE: return "binary";
    case 98: return "sql_variant";
    // Unknown codes show their number, so a mismatch names what db-lib reported.
    default: return "type " + std::to_string(set.types[c]);
  }
}

// Errors come first as [number] text, then the rows of the last result set, with NULL for null
// cells and " | " after each cell; used as detail in failure messages.
std::string Describe(const BatchResult& r) {
  std::string text;
  for (const auto& e : r.errors) text += "[" + std::to_string(e.number) + "] " + e.text + "\n";
  if (!r.sets.empty()) {
    for (const auto& row : r.sets.back().rows) {
      for (const auto& v : row) text += (v ? *v : std::string("NULL")) + " | ";
      text += "\n";
    }
  }
  return text;
}

// Built on the first call and kept for the rest of the run; the order matters only for the
// database names the test gives the rows. datalength counts nvarchar at 2 bytes per unit (N'ab' is
// 4) against 1 for varchar ('ab' is 2), int 4, bigint 8, float 8, datetime2(7) 8, and NULL for
// NULL.
const std::vector<Case>& Cases() {
  // Worked numbers behind some rows: decimal(5,2) rounds 1.005 and -1.005 to 1.01 and -1.01;
  // datetime rounds .001 to .000, .002 to .003, .005 to .007 and 23:59:59.999 to the next
  // midnight; a decimal into int cuts 1.75 to 1 and -2.5 to -2; identity(10,5) after an explicit
  // 100 goes on at 105; datetime2(3) keeps .123 of .12345, and time(3) rounds .12351 to .124.
  static const std::vector<Case> cases = {
      {"version names SQL Server 15", "select left(@@version, 48)",
       {{"Microsoft SQL Server 2019 (test stand-in) - 15.0"}}},
      {"typed round trip",
       "create table t (id int identity(1,1) not null, n nvarchar(20) not null, d decimal(10,2), f float, r real, "
       "b bit, m money, dt datetime, d2 datetime2(7), da date, ti time(7), g uniqueidentifier, vb varbinary(10), "
       "big bigint, CONSTRAINT pk_t PRIMARY KEY([id]));"
       "insert into t (n, d, f, r, b, m, dt, d2, da, ti, g, vb, big) values (N'x', 12.345, 1.5, 2.5, 1, 12.34567, "
       "'2024-05-01 10:20:30.123', '2024-05-01 10:20:30.1234567', '2024-05-01', '10:20:30.1234567', "
       "'6f9619ff-8b86-d011-b42d-00c04fc964ff', 0x0102ff, 9223372036854775807);"
       "select id, n, d, f, r, b, m, dt, d2, da, ti, g, vb, big from t",
       {{"1", "x", "12.35", "1.5", "2.5", "1", "12.3457", "2024-05-01 10:20:30.1230000", "2024-05-01 10:20:30.1234567",
         "2024-05-01", "10:20:30.1234567", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "0x0102FF", "9223372036854775807"}}},
      {"an explicit conversion to another type of column is converted again",
       "create table t (d2 datetime2(3), d decimal(5,1), i tinyint, r real);"
       "insert into t select convert(datetime2, '2024-05-01 10:20:30.1239999'), convert(decimal(6,2), 1.25), "
       "convert(int, 7), cast(1.0000001 as float);"
       "select d2, d, i, r from t",
       {{"2024-05-01 10:20:30.1240000", "1.3", "7", "1.00000012"}}},
      {"an explicit conversion to the column's type keeps the value",
       "create table t (d2 datetime2(7), d decimal(6,2), i int, f float, b bit);"
       "insert into t select convert(datetime2(7), '2024-05-01 10:20:30.1239999'), convert(decimal(6,2), 1.255), "
       "convert(int, '42'), cast('2.5' as float), convert(bit, 5);"
       "select d2, d, i, f, b from t",
       {{"2024-05-01 10:20:30.1239999", "1.26", "42", "2.5", "1"}}},
      {"rows of a union are converted for the column",
       "create table t (i tinyint); insert into t select convert(tinyint, 1) union all select 300", {}, 8115},
      {"an explicitly converted NULL still meets not null",
       "create table t (i int not null); insert into t values (1); update t set i = convert(int, null)", {}, 515},
      {"an update through an explicit conversion to another type is converted again",
       "create table t (i tinyint, d decimal(4,1)); insert into t values (1, 1);"
       "update t set d = convert(decimal(6,2), 2.25); update t set i = convert(int, 300); select d from t",
       {{"2.3"}}, 8115},
      {"insert from the table itself sees none of its own new rows",
       "create table t (i int); insert into t values (1), (2); insert into t select i + 10 from t; "
       "select i from t order by i",
       {{"1"}, {"2"}, {"11"}, {"12"}}},
      {"a row failing in the middle of an insert from a select stores none",
       "create table s (k int, v int); insert into s values (1, 1), (2, null), (3, 3); create table t (i int not null); "
       "insert into t select v from s order by k; select count(*) from t",
       {{"0"}}, 515},
      {"an insert from a select stores the rows in the select's order",
       "create table s (k int, v nvarchar(5)); insert into s values (1, N'a'), (3, N'c'), (2, N'b'); "
       "create table t (v nvarchar(5)); insert into t select v from s order by k desc; select v from t",
       {{"c"}, {"b"}, {"a"}}},
      {"texts from a select are converted for the column",
       "create table s (v nvarchar(10), d nvarchar(30)); insert into s values (N'42', N'2024-05-01 10:20:30.5'), (N'7', null); "
       "create table t (i int, d datetime2(1)); insert into t select v, d from s; select i, d from t order by i",
       {{"7", kNull}, {"42", "2024-05-01 10:20:30.5000000"}}},
      {"a decimal from a select into an int column is cut to a whole number",
       "create table s (d decimal(5,2)); insert into s values (1.75), (-2.5); create table t (i int); "
       "insert into t select d from s; select i from t order by i",
       {{"-2"}, {"1"}}},
      {"a text failing conversion in an insert from a select names the value",
       "create table s (k int, v nvarchar(10)); insert into s values (1, N'1'), (2, N'abc'), (3, N'3'); "
       "create table t (i int); insert into t select v from s order by k",
       {}, 245, "Conversion failed when converting the nvarchar value 'abc' to data type int."},
      {"a NULL from a select into a not null column fails the insert",
       "create table s (v nvarchar(5)); insert into s values (N'a'), (null); create table t (v nvarchar(5) not null); "
       "insert into t select v from s; select count(*) from t",
       {{"0"}}, 515, "column does not allow nulls. INSERT fails."},
      {"an explicitly converted NULL from a select still meets not null",
       "create table t (i int not null); insert into t select convert(int, null); select count(*) from t", {{"0"}}, 515,
       "column does not allow nulls. INSERT fails."},
      {"a key repeated by a select names the key",
       "create table s (v nvarchar(5)); insert into s values (N'a'), (N'b'), (N'a'); "
       "create table t (v nvarchar(5) not null, CONSTRAINT pk_t PRIMARY KEY([v])); insert into t select v from s; "
       "select count(*) from t",
       {{"0"}}, 2627, "The duplicate key value is (a)."},
      {"an insert from a select fills the columns it leaves out",
       "create table s (v nvarchar(5)); insert into s values (N'a'); create table t (v nvarchar(5), d int default 7, "
       "n int); insert into t (v) select v from s; select v, d, n from t",
       {{"a", "7", kNull}}},
      {"an insert from a select leaving out a not null column fails",
       "create table s (v nvarchar(5)); insert into s values (N'a'); create table t (v nvarchar(5), n int not null); "
       "insert into t (v) select v from s",
       {}, 515},
      {"drop table if exists is one statement",
       "create table t (i int); drop table if exists t; drop table if exists t; create table t (j int); "
       "insert into t values (1); select j from t",
       {{"1"}}},
      {"int overflow is 8115", "create table t (i int); insert into t values (2147483648)", {}, 8115},
      {"tinyint overflow is 8115", "create table t (i tinyint); insert into t values (256)", {}, 8115},
      {"decimal rounds half away from zero", "create table t (d decimal(5,2)); insert into t values (1.005), (-1.005), ('2.675');"
       "select d from t",
       {{"1.01"}, {"-1.01"}, {"2.68"}}},
      {"decimal overflow is 8115", "create table t (d decimal(5,2)); insert into t values (1000.00)", {}, 8115},
      {"number conversion failure is 245", "create table t (i int); insert into t values ('abc')", {}, 245},
      {"date conversion failure is 241", "create table t (d datetime2); insert into t values ('31/31/2020')", {}, 241},
      {"string truncation is 2628", "create table t (s varchar(3)); insert into t values ('abcd')", {}, 2628},
      {"binary truncation is 2628", "create table t (b varbinary(2)); insert into t values (0x010203)", {}, 2628},
      {"trailing blanks are cut silently", "create table t (s varchar(3)); insert into t values ('abc   '); select s, len(s) from t",
       {{"abc", "3"}}},
      {"not null is 515", "create table t (a int not null, b int); insert into t (b) values (1)", {}, 515},
      {"primary key violation is 2627",
       "create table t (id int not null, CONSTRAINT pk_t PRIMARY KEY([id])); insert into t values (1); insert into t values (1)",
       {}, 2627},
      {"unique index violation is 2601",
       "create table t (id int, c int); create unique index ix_c on t (c); insert into t values (1, 5); insert into t values (2, 5)",
       {}, 2601},
      {"statement error leaves the batch going",
       "create table t (id int primary key); insert into t values (1); insert into t values (1); insert into t values (2); "
       "select count(*) from t",
       {{"2"}}, 2627},
      {"identity insert off is 544", "create table t (id int identity, v int); insert into t (id, v) values (5, 1)", {}, 544},
      {"identity insert on keeps values and moves the seed",
       "create table t (id int identity(10,5), v int); set identity_insert t on; insert into t (id, v) values (100, 1); "
       "set identity_insert t off; insert into t (v) values (2); select id, v from t order by id",
       {{"100", "1"}, {"105", "2"}}},
      {"identity insert on only one table per session",
       "create table a (id int identity, v int); create table b (id int identity, v int); set identity_insert a on; "
       "set identity_insert b on",
       {}, 8107},
      {"varchar keeps code page 1252 only",
       "create table t (v varchar(20), n nvarchar(20)); insert into t values (N'Zo\xC3\xAB \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80', "
       "N'Zo\xC3\xAB \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80'); select v, n from t",
       {{"Zo\xC3\xAB \xE2\x82\xAC ? ?", "Zo\xC3\xAB \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80"}}},
      {"nvarchar counts UTF-16 units", "create table t (n nvarchar(2)); insert into t values (N'\xF0\x9F\x98\x80x')", {}, 2628},
      {"real is single precision and float double",
       "create table t (r real, f float); insert into t values (0.1, 0.1); "
       "select case when r = cast(0.1 as float) then 'eq' else 'ne' end, case when f = cast(0.1 as float) then 'eq' else 'ne' end from t",
       {{"ne", "eq"}}},
      {"datetime rounds to 1/300 second",
       "create table t (d datetime); insert into t values ('2024-01-01 10:00:00.001'), ('2024-01-01 10:00:00.002'), "
       "('2024-01-01 10:00:00.005'), ('2024-01-01 23:59:59.999'); select d from t",
       {{"2024-01-01 10:00:00.0000000"}, {"2024-01-01 10:00:00.0030000"}, {"2024-01-01 10:00:00.0070000"},
        {"2024-01-02 00:00:00.0000000"}}},
      {"datetimeoffset is sent as its UTC time and its offset, and read as the time it was written",
       "create table t (d datetimeoffset(7), e datetimeoffset(3)); "
       "insert into t values ('2020-01-05 01:30:00.1234567 +02:00', '2020-12-31 22:00 -05:30'), "
       "('9999-12-31 23:59:59 +00:00', '0001-01-01 10:00 +09:00'); "
       "select d, e, datepart(hour, d) from t order by d",
       {{"2020-01-05 01:30:00.1234567 +02:00", "2020-12-31 22:00:00.0000000 -05:30", "1"},
        {"9999-12-31 23:59:59.0000000 +00:00", "0001-01-01 10:00:00.0000000 +09:00", "23"}},
       0, "", {"datetimeoffset(7)", "datetimeoffset(3)", "int"}},
      {"datetime starts in 1753", "create table t (d datetime); insert into t values ('1752-12-31')", {}, 242},
      {"datetime2, date and time keep their precision",
       "create table t (a datetime2(7), b datetime2(3), c time(3), d date); "
       "insert into t values ('0001-01-01 00:00:00.0000001', '2024-01-01 10:00:00.12345', '10:00:00.12351', '9999-12-31'); "
       "select a, b, c, d from t",
       {{"0001-01-01 00:00:00.0000001", "2024-01-01 10:00:00.1230000", "10:00:00.1240000", "9999-12-31"}}},
      {"bit takes 0, 1, true and false",
       "create table t (b bit); insert into t values (0), (1), ('true'), ('FALSE'), (7); select b from t",
       {{"0"}, {"1"}, {"1"}, {"0"}, {"1"}}},
      {"bit refuses other words", "create table t (b bit); insert into t values ('yes')", {}, 245},
      {"money keeps four decimals", "create table t (m money); insert into t values (12.34567), ('$1,234.5'); select m from t",
       {{"12.3457"}, {"1234.5000"}}},
      {"timestamp columns cannot be written",
       "create table t (id int, ts timestamp); insert into t (id, ts) values (1, 0x01)", {}, 273},
      {"timestamp columns fill themselves",
       "create table t (id int, ts rowversion); insert into t (id) values (1); select count(*) from t where ts is not null",
       {{"1"}}},
      {"truncate of a referenced table is 4712",
       "create table p (id int primary key); create table c (pid int, FOREIGN KEY (pid) REFERENCES p (id)); "
       "insert into p values (1); truncate table p",
       {}, 4712},
      {"delete of an unreferenced row works where truncate cannot",
       "create table p (id int primary key); create table c (pid int, FOREIGN KEY (pid) REFERENCES p (id)); "
       "insert into p values (1); delete from p; select count(*) from p",
       {{"0"}}},
      {"unknown statement is 102", "frobnicate the table", {}, 102},
      {"unknown table is 208", "select * from nosuch", {}, 208},
      {"ORDER BY in a derived table is 1033", "create table t (a int); select count(*) from (select a from t order by a) x",
       {}, 1033},
      {"ORDER BY in a subquery is 1033",
       "create table t (a int); select a from t where a in (select a from t order by a)", {}, 1033},
      {"ORDER BY with TOP in a derived table orders it",
       "create table t (a int); insert into t values (3), (1), (2); "
       "select count(*) from (select top 2 a from t order by a) x",
       {{"2"}}},
      {"ORDER BY of the outer query stays",
       "create table t (a int); insert into t values (2), (1); select a from (select a from t) x order by a",
       {{"1"}, {"2"}}},
      {"unknown column is 207", "create table t (a int); select b from t", {}, 207},
      {"rollback undoes the transaction",
       "create table t (a int); begin tran; insert into t values (1); select @@trancount; rollback; select count(*), @@trancount from t",
       {{"0", "0"}}},
      {"commit keeps the transaction",
       "create table t (a int); begin transaction; insert into t values (1); commit; select count(*) from t", {{"1"}}},
      {"upsert inserts a missing key",
       "create table t (id int, v nvarchar(10));\r\n"
       "if not exists (select 1 from [dbo].[t] where [id]=1)\r\n\tinsert into [dbo].[t] ([id],[v]) values (1,N'a')\r\nelse\r\n"
       "\tupdate [dbo].[t] set [id]=1,[v]=N'a' where [id]=1;\r\nselect id, v from t",
       {{"1", "a"}}},
      {"upsert updates an existing key",
       "create table t (id int, v nvarchar(10)); insert into t values (1, N'old');\r\n"
       "if not exists (select 1 from [dbo].[t] where [id]=1)\r\n\tinsert into [dbo].[t] ([id],[v]) values (1,N'new')\r\nelse\r\n"
       "\tupdate [dbo].[t] set [id]=1,[v]=N'new' where [id]=1;\r\nselect id, v from t",
       {{"1", "new"}}},
      {"update from another table",
       "create table t (id int, v nvarchar(10)); insert into t values (1, N'a'), (2, N'b'), (3, N'c'); "
       "create table #s (k int, x nvarchar(10)); insert into #s values (2, N'B'), (3, N'C'), (9, N'Z'); "
       "update [dbo].[t] set [v] = s.x from #s s where s.k = [dbo].[t].[id]; select id, v from t order by id",
       {{"1", "a"}, {"2", "B"}, {"3", "C"}}},
      {"convert in inserts",
       "create table t (d datetime, n decimal(10,3)); insert into t values (convert(datetime, '2024-02-29 12:00:00'), "
       "convert(decimal(10,3), '1.2345')); select d, n from t",
       {{"2024-02-29 12:00:00.0000000", "1.235"}}},
      {"select top", "create table t (a int); insert into t values (3), (1), (2); select top 2 a from t order by a",
       {{"1"}, {"2"}}},
      {"object_id and COLUMNPROPERTY",
       "create table t (id int identity, v int); "
       "select COLUMNPROPERTY(object_id('dbo.t'), 'id', 'IsIdentity'), COLUMNPROPERTY(object_id('t'), 'v', 'IsIdentity')",
       {{"1", "0"}}},
      {"schemas exclude the db_ roles",
       "create schema sales; select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA where left(schema_name,3)<>'db_' order by SCHEMA_NAME",
       {{"dbo"}, {"guest"}, {"INFORMATION_SCHEMA"}, {"sales"}, {"sys"}}},
      {"columns as the dictionary reads them",
       "create table dbo.t (id bigint not null identity, n nvarchar(max), d decimal(10,2) default 0, c nchar(10), "
       "v varchar(50) default 'x', CONSTRAINT pk_t PRIMARY KEY([id])); "
       "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, NUMERIC_PRECISION, NUMERIC_SCALE, CHARACTER_MAXIMUM_LENGTH "
       "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='dbo' and TABLE_NAME ='t'",
       {{"id", "bigint", kNull, "NO", "19", "0", kNull},
        {"n", "nvarchar", kNull, "YES", kNull, kNull, "-1"},
        {"d", "decimal", "((0))", "YES", "10", "2", kNull},
        {"c", "nchar", kNull, "YES", kNull, kNull, "10"},
        {"v", "varchar", "('x')", "YES", kNull, kNull, "50"}}},
      {"indexes as the dictionary reads them",
       "create table t (a int not null, b int not null, c int, CONSTRAINT pk_t PRIMARY KEY([a],[b])); "
       "create unique index ix_c on t (c); "
       "select i.is_unique,i.is_primary_key, i.name as IndexName, o.name as TableName,  co.[name] as ColumnName from sys.indexes i  "
       "join sys.objects o on i.object_id = o.object_id join sys.schemas s on s.schema_id = o.schema_id join sys.index_columns ic "
       "on ic.object_id = i.object_id  and ic.index_id = i.index_id join sys.columns co on co.object_id = i.object_id  and "
       "co.column_id = ic.column_id where ic.is_included_column = 0 and s.name='dbo' and o.name='t'",
       {{"1", "1", "pk_t", "t", "a"}, {"1", "1", "pk_t", "t", "b"}, {"1", "0", "ix_c", "t", "c"}}},
      {"identity columns as the dictionary reads them",
       "create table t (id int identity, v int); select c.name as column_name from sys.objects o inner join sys.columns c on "
       "o.object_id = c.object_id join sys.schemas s on s.schema_id = o.schema_id where c.is_identity = 1 and s.name='dbo' and o.name='t'",
       {{"id"}}},
      {"databases are listed", "SELECT name AS DATABASENAME FROM master.dbo.sysdatabases where name = 'master'", {{"master"}}},
      {"names with quotes are only data",
       "create table [O'Brien] ([x';drop table y--] int); insert into [O'Brien] values (1); "
       "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='dbo' and TABLE_NAME ='O''Brien'",
       {{"x';drop table y--"}}},
      {"duplicate table is 2714", "create table t (a int); create table T (b int)", {}, 2714},
      {"drop of a missing table is 3701", "drop table nosuch", {}, 3701},
      {"key on a MAX column is 1919", "create table t (a nvarchar(max) primary key)", {}, 1919},
      {"three-part names in another schema",
       "create schema s1; create table s1.t (a int); insert into s1.t values (4); select a from [s1].[t]", {{"4"}}},
      // The collation, SQL_Latin1_General_CP1_CI_AS, for literals, columns, keys and grouping.
      {"texts compare without regard to letter case but with accents",
       "select case when N'ABC' = N'abc' then 1 else 0 end, case when 'ABC' = 'abc' then 1 else 0 end, "
       "case when N'\xC3\x84' = N'\xC3\xA4' then 1 else 0 end, case when N'a' = N'\xC3\xA4' then 1 else 0 end, "
       "case when N'\xC3\xA9' = N'e' then 1 else 0 end",
       {{"1", "1", "1", "0", "0"}}},
      {"trailing blanks do not count when texts compare",
       "select case when N'abc' = N'abc   ' then 1 else 0 end, case when 'a ' <> 'a' then 1 else 0 end, "
       "case when N' a' = N'a' then 1 else 0 end",
       {{"1", "0", "0"}}},
      {"columns compare by the collation in =, <>, <, IN and LIKE",
       "create table t (id int, v nvarchar(10), a varchar(10)); insert into t values (1, N'\xC3\x84pfel', 'B\xC3\xA4ume'), "
       "(2, N'apfel', 'baume'), (3, N'\xC3\x84PFEL ', 'B\xC3\x84UME'), (4, N'\xC3\xA4pfeln', 'b\xC3\xA4ume'); "
       "select id from t where v = N'\xC3\xA4pfel' and a = 'b\xC3\xA4ume' and v in (N'\xC3\x84PFEL') "
       "and v like N'\xC3\xA4P%' and a like '_\xC3\x84[t-v]%' and v <> N'apfel' and v < N'b' order by id",
       {{"1"}, {"3"}}},
      {"like takes sets, ranges and escapes and ignores only the value's trailing blanks",
       "select case when N'a_b' like N'a[_]b' then 1 else 0 end, case when N'a%b' like N'a!%b' escape N'!' then 1 else 0 end, "
       "case when N'abc' like N'[^a]bc' then 1 else 0 end, case when N'Xbc' like N'[a-z]bc' then 1 else 0 end, "
       "case when N'abc  ' like N'abc' then 1 else 0 end, case when N'abc' like N'abc ' then 1 else 0 end, "
       "case when N'\xC3\x84" "BC' like N'\xC3\xA4" "b_' then 1 else 0 end, case when N'abc' like N'ab' then 1 else 0 end, "
       "case when N'a' not like N'%A%' then 1 else 0 end",
       {{"1", "1", "0", "1", "1", "0", "1", "0", "0"}}},
      {"upper, lower, replace and charindex follow the collation",
       "select upper(N'\xC3\xA4\xC3\xB6 stra\xC3\x9F" "e'), lower(N'\xC3\x84\xC3\x96'), replace(N'Hello hELLo', N'ello', N'i'), "
       "charindex(N'L', N'hello'), charindex(N'\xC3\xA4', N'a\xC3\x84\xC3\x84', 3), charindex(N'a', N'\xC3\xA4')",
       {{"\xC3\x84\xC3\x96 STRA\xC3\x9F" "E", "\xC3\xA4\xC3\xB6", "Hi hi", "3", "3", "0"}}},
      {"text sorts by the collation",
       "create table t (v nvarchar(10), a varchar(10)); insert into t values (N'b', 'b'), (N'\xC3\x84', '\xC3\x84'), "
       "(N'C', 'C'), (N'a', 'a'), (N'\xC3\xA9', '\xC3\xA9'), (N'd', 'd'); "
       "select v, a from t order by v",
       {{"a", "a"}, {"\xC3\x84", "\xC3\x84"}, {"b", "b"}, {"C", "C"}, {"d", "d"}, {"\xC3\xA9", "\xC3\xA9"}}},
      {"a primary key refuses a key that differs only in letter case",
       "create table t (v nvarchar(10) not null, CONSTRAINT pk_t PRIMARY KEY([v])); insert into t values (N'\xC3\x84" "b'); "
       "insert into t values (N'\xC3\xA4" "B')",
       {}, 2627},
      {"a unique index refuses a key that differs only in trailing blanks and case",
       "create table t (id int, c varchar(10)); create unique index ix_c on t (c); insert into t values (1, 'abc'); "
       "insert into t values (2, 'ABC  ')",
       {}, 2601},
      {"a unique key takes keys that differ only in accents",
       "create table t (v nvarchar(10) not null, CONSTRAINT pk_t PRIMARY KEY([v])); insert into t values (N'a'), "
       "(N'\xC3\xA4'), (N'\xC3\xA1'); select count(*) from t",
       {{"3"}}},
      {"group by and distinct follow the collation",
       "create table t (v nvarchar(10), b varbinary(10)); insert into t values (N'\xC3\x84', 0x61), (N'\xC3\xA4 ', 0x41), "
       "(N'a', 0x61); select (select count(distinct v) from t), (select count(*) from (select v from t group by v) g), "
       "(select count(distinct b) from t)",
       {{"2", "2", "2"}}},
      // NUL characters inside texts.
      {"texts keep NUL characters through functions",
       "select len(N'a' + NCHAR(0) + N'b'), substring(N'a' + NCHAR(0) + N'bc', 2, 2), left(N'a' + NCHAR(0) + N'b', 2), "
       "right('a' + CHAR(0) + 'b', 2), charindex(N'b', N'a' + NCHAR(0) + N'b')",
       {{"3", Bytes("\0b"), Bytes("a\0"), Bytes("\0b"), "3"}}},
      {"stored texts keep NUL characters",
       "create table t (n nvarchar(10), v varchar(10), m nvarchar(max)); insert into t values (N'a' + NCHAR(0) + N'b', "
       "'c' + CHAR(0) + 'd', N'e' + NCHAR(0)); select n, v, m, len(n), len(v), datalength(m) from t",
       {{Bytes("a\0b"), Bytes("c\0d"), Bytes("e\0"), "3", "3", "4"}}},
      {"a NUL counts in comparisons of varchar, not of nvarchar",
       "select case when N'a' + NCHAR(0) + N'b' = N'a' then 1 else 0 end, case when 'a' + CHAR(0) = 'a' then 1 else 0 end, "
       "case when N'a' + NCHAR(0) = N'a' then 1 else 0 end",
       {{"0", "0", "1"}}},
      {"datalength counts bytes",
       "create table t (n nvarchar(10), v varchar(10), b varbinary(10), i int, bi bigint, f float, d2 datetime2(7)); "
       "insert into t values (N'Zo\xC3\xAB', 'Zo\xC3\xAB', 0x010203, 1, 1, 1, '2024-01-01'); "
       "select datalength(n), datalength(v), datalength(b), datalength(i), datalength(bi), datalength(f), "
       "datalength(d2), datalength(N'ab'), datalength('ab'), datalength(null) from t",
       {{"6", "3", "3", "4", "8", "8", "8", "4", "2", kNull}}},
      // Identifiers.
      {"a table name longer than 128 characters is 103",
       "create table [" + std::string(129, 'a') + "] (i int)", {}, 103,
       "The identifier that starts with '" + std::string(128, 'a') + "' is too long. Maximum length is 128."},
      {"a column name longer than 128 characters is 103",
       "create table t (" + std::string(129, 'b') + " int)", {}, 103,
       "The identifier that starts with '" + std::string(128, 'b') + "' is too long. Maximum length is 128."},
      {"a temporary table's name is at most 116 characters long",
       "create table #" + std::string(115, 'a') + " (i int); create table #" + std::string(116, 'b') + " (i int)", {}, 193,
       "The object or column name starting with '#" + std::string(116, 'b') + "' is too long. The maximum length is 116 characters."},
      {"a name of 128 characters is taken",
       "create table [" + std::string(128, 'a') + "] ([" + std::string(128, 'b') + "] int); select count(*) from " +
           std::string(128, 'a'),
       {{"0"}}},
      // Server and database functions.
      {"db_id and db_name answer for the current and any database",
       "select case when db_name(db_id()) = db_name() then 'same' end, db_id(N'master'), db_name(1), db_id(N'nosuch'), "
       "db_name(32000), case when db_id() > 4 then 'user' end, "
       "case when (select database_id from sys.databases where name = db_name()) = db_id() then 'listed' end",
       {{"same", "1", "master", kNull, kNull, "user", "listed"}}, 0, "", {"char", "int", "char", "int", "char", "char", "char"}},
      {"serverproperty answers sql_variant values",
       "select serverproperty('ProductVersion'), serverproperty('Collation'), "
       "cast(serverproperty('ProductVersion') as nvarchar(128)), serverproperty('NoSuchProperty')",
       {{"15.0.2000.5", "SQL_Latin1_General_CP1_CI_AS", "15.0.2000.5", kNull}}, 0, "",
       {"sql_variant", "sql_variant", "char", "sql_variant"}},
      // Result types of aggregates and expressions.
      {"aggregates answer in SQL Server's types",
       "create table t (i int, bi bigint, d decimal(10,2), f float, d2 datetime2(3), m money); "
       "insert into t values (1, 1, 1.25, 1.5, '2024-01-02 03:04:05.678', 1.5), (2, 2, 2.50, 2.5, '2023-01-01', 2.5); "
       "select count(*), count_big(*), sum(i), sum(bi), sum(d), avg(i), sum(f), avg(f), min(d2), max(d), max(i), avg(d), "
       "sum(m) from t",
       {{"2", "2", "3", "3", "3.75", "1", "4", "2", "2023-01-01 00:00:00.0000000", "2.50", "2", "1.875000", "4.0000"}},
       0, "",
       {"int", "bigint", "int", "bigint", "decimal(38,2)", "int", "float", "float", "datetime2(3)", "decimal(10,2)", "int",
        "decimal(38,6)", "money"}},
      {"a union's columns take the types of all its selects",
       "select 2.5 as x, N'a' as y union all select 1.25, N'abc'", {{"2.50", "a"}, {"1.25", "abc"}}, 0, "",
       {"decimal(3,2)", "char"}},
      {"min and max of decimals compare values, not texts",
       "create table t (d decimal(10,2)); insert into t values (9.5), (10.25), (-3), (-20); "
       "select max(d), min(d), (select top 1 d from t order by d desc) from t",
       {{"10.25", "-20.00", "10.25"}}},
      {"decimals compare with numbers by value",
       "create table t (d decimal(10,2), m money); insert into t values (9.5, 9.5), (10.25, 10.25), (-3, -3); "
       "select (select count(*) from t where d > 5), (select count(*) from t where d = 9.5), "
       "(select count(*) from t where m < 10), (select count(*) from t where d in (10.25, -3))",
       {{"2", "1", "2", "2"}}},
      {"sum of int overflows int", "create table t (i int); insert into t values (2147483647), (1); select sum(i) from t",
       {}, 8115},
      {"sum of a text is 8117", "create table t (v nvarchar(10)); insert into t values (N'1'); select sum(v) from t", {},
       8117, "Operand data type nvarchar is invalid for sum operator."},
      {"statements after an EXEC in the same batch still run",
       "create table t (a int); exec sp_executesql N'insert into t values (@v)', N'@v int', @v = 4; "
       "insert into t values (5); select sum(a) from t",
       {{"9"}}},
      {"deadlock victim rolls back the transaction",
       "create table t (a int); DBCC TDSTEST_DEADLOCK(2); begin tran; insert into t values (1); insert into t values (2)",
       {}, 1205},
  };
  // More worked numbers: the aggregates sum 1 + 2 = 3 and 1.25 + 2.50 = 3.75, average int 3 / 2 to
  // 1 and decimal 3.75 / 2 to 1.875000, and add money to 4.0000. Decimal max must give 10.25 over
  // 9.5, which comparing the texts would rank below it. Distinct varbinary values 0x61, 0x41 and
  // 0x61 count 2, since binary ignores the collation.
  return cases;
}

// Each row runs in a fresh database c0, c1 and so on over one connection, so tables named t in
// different rows never meet; the databases are not dropped afterwards.
TEST(TdsServerConformance, BehavesLikeSqlServer) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  int index = 0;
  // A row failing an EXPECT does not stop the loop; the following rows still run.
  for (const auto& c : Cases()) {
    std::string db = "c" + std::to_string(index++);
    // The ASSERT ends the whole test, not only this row, when a database cannot be made; the later
    // rows then do not run.
    BatchResult setup = client.Run("create database " + db + "; use " + db);
    ASSERT_EQ(setup.FirstError(), 0) << c.name << "\n" << Describe(setup);
    // The error and the rows are checked separately, so a row can pass its error check and fail on
    // its rows, or the reverse.
    BatchResult r = client.Run(c.sql);
    EXPECT_EQ(r.FirstError(), c.error) << c.name << "\n" << Describe(r);
    // Without an error the message is not looked for here; the error check above already fails
    // such a row.
    if (!c.message.empty() && !r.errors.empty()) {
      EXPECT_NE(r.errors.front().text.find(c.message), std::string::npos) << c.name << "\n" << Describe(r);
    }
    // A row that expects no rows checks no result set, so an error row does not care whether a
    // select ran before the error.
    if (!c.rows.empty()) {
      // A missing result fails this row only: the rows after it still run.
      EXPECT_FALSE(r.sets.empty()) << c.name << "\n" << Describe(r);
      if (!r.sets.empty()) {
        EXPECT_EQ(r.sets.back().rows, c.rows) << c.name << "\n" << Describe(r);
      }
    }
    // Types are read from the last set, the same set the rows came from.
    if (!c.types.empty() && !r.sets.empty()) {
      std::vector<std::string> types;
      for (size_t k = 0; k < r.sets.back().types.size(); ++k) types.push_back(ClientType(r.sets.back(), k));
      EXPECT_EQ(types, c.types) << c.name;
    }
    // Back to master before the next create database; the result is not checked.
    client.Run("use master");
  }
}

// After DBCC TDSTEST_DEADLOCK(2), the batch's transaction must end in 1205, leaving the session
// outside any transaction and none of the three rows kept.
TEST(TdsServerConformance, DeadlockVictimLeavesNothingBehind) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  // The results of these setup batches are not checked.
  client.Run("create table t (a int)");
  client.Run("DBCC TDSTEST_DEADLOCK(2)");
  BatchResult r = client.Run("begin tran; insert into t values (1); insert into t values (2); insert into t values (3)");
  EXPECT_EQ(r.FirstError(), 1205);
  // Checked on the same connection: the victim's session must still be usable, at @@trancount 0,
  // right after the failure.
  EXPECT_EQ(client.Scalar("select @@trancount"), "0");
  EXPECT_EQ(client.Scalar("select count(*) from t"), "0");
}

// What an error inside a transaction leaves of it: a value that cannot be converted rolls the whole
// transaction back (and ends the batch), other refused rows only fail their statement. A TRUNCATE
// inside a transaction is undone by its rollback.
TEST(TdsServerConformance, ErrorsInATransactionRollBackOnlyWhatSqlServerRollsBack) {
  // Each case: a failing batch, its first error, and what @@trancount and count(*) must read right
  // after it.
  struct TranCase {
    const char* name;
    // Before it runs, the transaction has emptied t and holds one row, k = 0 and v = 'new', so
    // count(*) reads 1 inside it.
    std::string failing;  // run after "begin tran; truncate table t; insert into t (v) values ('new')"
    int error;
    const char* tranCount;  // @@TRANCOUNT after the failing batch
    // 2 means the transaction was rolled back and the two 'old' rows are back; 1 is the 'new' row
    // alone; the 2627 case reads 2 because its first insert (k = 1) succeeds before the second
    // repeats the key.
    const char* rows;       // rows of t right after the failing batch
  } cases[] = {
      {"number conversion (245) rolls the transaction back", "insert into t (n) values ('abc')", 245, "0", "2"},
      {"decimal conversion (8114) rolls the transaction back",
       "insert into t (d) values (N'x1')", 8114, "0", "2"},
      {"date conversion (241) rolls the transaction back", "insert into t (dt) values ('not a date')", 241, "0", "2"},
      {"a value too long (2628) fails its statement only", "insert into t (v) values ('far too long for v')", 2628,
       "1", "1"},
      {"NULL into NOT NULL (515) fails its statement only", "insert into t (k) values (NULL)", 515, "1", "1"},
      {"a repeated key (2627) fails its statement only", "insert into t (k, v) values (1, 'a'); insert into t (k) values (1)", 2627,
       "1", "2"},
  };
  TdsTestServer server;
  DbLibClient client(server.Port());
  int index = 0;
  for (const TranCase& c : cases) {
    // Names the case in every failure message inside the loop.
    SCOPED_TRACE(c.name);
    // A fresh database per case (tran0, tran1 and so on), so each case starts from the same two
    // rows.
    const std::string db = "tran" + std::to_string(index++);
    ASSERT_EQ(client.Run("create database " + db + "; use " + db).FirstError(), 0);
    // k defaults to 0 and is unique, so the 'new' row takes k = 0, and a later insert with k = 1
    // is the first row with that key.
    ASSERT_EQ(client.Run("create table t (id int identity(1,1), k int not null default 0 unique, v varchar(5), "
                         "n int, d decimal(5,2), dt datetime); "
                         "insert into t (k, v) values (10, 'old'); insert into t (k, v) values (11, 'old')")
                  .FirstError(),
              0);
    // The TRUNCATE runs inside the transaction, so the checks below can tell whether a rollback
    // brought its rows back.
    ASSERT_EQ(client.Run("begin tran; truncate table t; insert into t (v) values ('new')").FirstError(), 0);
    // Runs on the same connection, inside the still-open transaction.
    BatchResult r = client.Run(c.failing);
    EXPECT_EQ(r.FirstError(), c.error) << Describe(r);
    EXPECT_EQ(client.Scalar("select @@trancount"), c.tranCount);
    // Compared as strings, because comparing the const char* pointers would compare addresses, not
    // text.
    if (std::string(c.tranCount) == "1") {
      // The transaction goes on: its rows are there until it is rolled back.
      EXPECT_EQ(client.Scalar("select count(*) from t"), c.rows);
      // Rolled back by the client here, so the checks below see the same state in every case.
      ASSERT_EQ(client.Run("rollback").FirstError(), 0);
    } else {
      // The server has already ended the transaction, so count(*) must show the two 'old' rows.
      EXPECT_EQ(client.Scalar("select count(*) from t"), c.rows);
    }
    // Rolled back either way: the rows the TRUNCATE removed are back, and nothing else.
    EXPECT_EQ(client.Scalar("select count(*) from t where v = 'old'"), "2");
    EXPECT_EQ(client.Scalar("select count(*) from t"), "2");
    // Back to master, so the next case's create database and use start from there.
    client.Run("use master");
  }
}

// Each attempt is a separate login against the same server; the SA row shows that the user name is
// matched regardless of letter case.
TEST(TdsServerConformance, LoginIsChecked) {
  TdsTestServer server;
  // An error of 0 means the login must produce no messages at all.
  struct LoginCase {
    const char* user;
    const char* password;
    const char* database;
    int error;
  } cases[] = {
      {"sa", "Quarrow-Test-1", "master", 0},
      {"SA", "Quarrow-Test-1", "master", 0},
      {"sa", "wrong", "master", 18456},
      {"bob", "Quarrow-Test-1", "master", 18456},
  };
  for (const auto& c : cases) {
    // The test treats an empty list of messages as a successful login.
    auto messages = TryLogin(server.Port(), c.user, c.password, c.database);
    if (c.error == 0) {
      EXPECT_TRUE(messages.empty()) << c.user;
    } else {
      bool found = false;
      // The expected text names the user as sent, so bob's failure must name bob; a match needs
      // both the number and the exact text.
      for (const auto& m : messages) found = found || (m.number == c.error && m.text == "Login failed for user '" + std::string(c.user) + "'.");
      EXPECT_TRUE(found) << c.user << "/" << c.password;
    }
  }
}

// Starts the server with a limit of one connection and checks both the refusal and the recovery
// once the slot frees.
TEST(TdsServerConformance, ConnectionsBeyondTheLimitAreRefused) {
  TdsTestServer server({"--max-connections", "1"});
  auto login = [&] { return TryLogin(server.Port(), "sa", "Quarrow-Test-1", "master"); };
  {
    // Held open only for this scope; a second login while it lives must be refused with 17809 as
    // its first message.
    DbLibClient first(server.Port());
    auto refused = login();
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front().number, 17809);
  }
  // The slot is free again once the first connection has closed. The server notices a closed
  // connection a moment later, so the login that succeeded is the one to judge: one more right
  // after it could meet the slot still held by it.
  auto messages = login();
  // At most 50 more tries 20 ms apart, about one second, stopping at the first login with no
  // messages.
  for (int attempt = 0; attempt < 50 && !messages.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    messages = login();
  }
  EXPECT_TRUE(messages.empty());
}

// Logs in with FreeTDS protocol versions 7.1 through 7.4 in turn against one server.
TEST(TdsServerConformance, EveryTdsVersionFromSevenOneLogsIn) {
  TdsTestServer server;
  // At every version the nvarchar(max) and datetime2 columns must be created, filled and read
  // without error; only the text value is compared.
  for (const char* version : {"7.1", "7.2", "7.3", "7.4"}) {
    DbLibClient client(server.Port(), "master", "sa", "Quarrow-Test-1", version);
    BatchResult r = client.Run("create table #v (n nvarchar(max), d datetime2(3)); insert into #v values (N'\xE4\xB8\xAD', '2024-01-02 03:04:05.678'); select n, d from #v");
    ASSERT_EQ(r.FirstError(), 0) << version << Describe(r);
    // Checked fatally, so rows[0][0] below is never read when the row is missing.
    ASSERT_EQ(r.sets.back().rows.size(), 1u) << version;
    EXPECT_EQ(r.sets.back().rows[0][0], std::optional<std::string>("\xE4\xB8\xAD")) << version;
  }
}

// A bulk-load batch that fails inside a transaction ends it as a statement would: an error that
// rolls back the transaction leaves the session out of any transaction, with nothing of it kept
// open in the storage (another connection reads and writes the table at once); other errors fail
// the batch only.
TEST(TdsServerConformance, AFailedBulkBatchEndsTheTransactionAsAStatementWould) {
  // Each case: an optional batch run inside the transaction before the bulk load, the error the
  // load must report, and the state after it.
  struct BulkCase {
    const char* name;
    const char* before;  // run after "begin tran; insert into t values (1)"
    int error;
    const char* tranCount;  // @@TRANCOUNT after the batch
    const char* rows;       // rows of t right after the batch
  } cases[] = {
      {"a deadlock victim (1205) rolls the transaction back", "DBCC TDSTEST_DEADLOCK(1)", 1205, "0", "0"},
      {"a repeated key (2627) fails its batch only", "", 2627, "1", "1"},
  };
  TdsTestServer server;
  DbLibClient client(server.Port());
  // A second connection checks at the end that the table can be read and written from outside the
  // first session.
  DbLibClient other(server.Port());
  int index = 0;
  for (const BulkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = "bulk" + std::to_string(index++);
    // id is the primary key, so the bulk row id = 1 repeats the row that the transaction inserts
    // next.
    ASSERT_EQ(client.Run("create database " + db + "; use " + db + "; create table t (id int not null primary key)")
                  .FirstError(),
              0);
    ASSERT_EQ(client.Run("begin tran; insert into t values (1)").FirstError(), 0);
    // An empty before string means no extra batch.
    if (*c.before != '\0') {
      ASSERT_EQ(client.Run(c.before).FirstError(), 0);
    }
    // Emptied so the search below sees only the messages raised by the bulk load.
    client.messages.clear();
    DBPROCESS* dbproc = client.Handle();
    ASSERT_EQ(bcp_init(dbproc, "t", nullptr, nullptr, DB_IN), SUCCEED);
    DBINT id = 1;
    // Binds the host variable id to table column 1 as a four-byte int; the one row sent has id =
    // 1.
    ASSERT_EQ(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&id), 0, -1, nullptr, 0, SYBINT4, 1), SUCCEED);
    bcp_sendrow(dbproc);
    // bcp_done must report no rows copied: the failed batch keeps none.
    EXPECT_LE(bcp_done(dbproc), 0);
    bool reported = false;
    for (const auto& m : client.messages) reported = reported || m.number == c.error;
    EXPECT_TRUE(reported);
    EXPECT_EQ(client.Scalar("select @@trancount"), c.tranCount);
    // Deadlock: 0 rows, since the transaction's own insert of 1 is undone too; repeated key: 1
    // row, since the transaction's insert remains.
    EXPECT_EQ(client.Scalar("select count(*) from t"), c.rows);
    // Only the case still inside a transaction needs a rollback before the autocommit checks.
    if (std::string(c.tranCount) != "0") {
      ASSERT_EQ(client.Run("rollback").FirstError(), 0);
    }
    // Out of the transaction, each statement is its own again: kept, and seen at once elsewhere.
    ASSERT_EQ(client.Run("insert into t values (2)").FirstError(), 0);
    ASSERT_EQ(other.Run("use " + db).FirstError(), 0);
    EXPECT_EQ(other.Scalar("select count(*) from t"), "1");
    // A write from the other connection must also go through while the first session is idle.
    ASSERT_EQ(other.Run("insert into t values (3)").FirstError(), 0);
    ASSERT_EQ(client.Run("begin tran; insert into t values (4); rollback").FirstError(), 0);
    // Rows 2 and 3 remain; the 4 that was inserted and rolled back is not counted.
    EXPECT_EQ(client.Scalar("select count(*) from t"), "2");
    client.Run("use master");
  }
}

// Both connections work in the same database, so b sees the table a created; each insert is
// autocommitted, so each reads the other's row: 1 + 2 = 3 and a count of 2.
TEST(TdsServerConformance, SeveralConnectionsAtOnce) {
  TdsTestServer server;
  DbLibClient a(server.Port());
  DbLibClient b(server.Port());
  a.Run("create table shared (v int)");
  a.Run("insert into shared values (1)");
  b.Run("insert into shared values (2)");
  EXPECT_EQ(a.Scalar("select sum(v) from shared"), "3");
  EXPECT_EQ(b.Scalar("select count(*) from shared"), "2");
}

}  // namespace
}  // namespace quarrow::test

namespace quarrow::test {
namespace {

// Data stored in a data folder must survive the stop of one server and the start of another on the
// same folder.
TEST(TdsServerStorage, DataFolderKeepsDatabasesAcrossRestarts) {
  TempDir dir;
  {
    // The first server writes to dir; the scope ends it before the second server starts on the
    // same folder.
    TdsTestServer server({"--data", dir.Path()});
    DbLibClient client(server.Port());
    EXPECT_EQ(client.Run("create database keep; use keep; create table t (v nvarchar(10)); insert into t values (N'kept')").FirstError(), 0);
    // Stop is expected to report 0, a clean end on SIGTERM, before the folder is used again.
    EXPECT_EQ(server.Stop(), 0) << "SIGTERM stops the server cleanly";
  }
  TdsTestServer again({"--data", dir.Path()});
  // Opens the database keep directly; the value written before the restart must come back.
  DbLibClient client(again.Port(), "keep");
  EXPECT_EQ(client.Scalar("select v from t"), "kept");
}

}  // namespace
}  // namespace quarrow::test
