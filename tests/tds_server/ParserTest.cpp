// The TDS test server's parser on its own: where statements end, what each is read into, and the
// errors SQL Server gives for what cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Lexer.h"
#include "Parser.h"

namespace tds {
namespace {

// A batch's tokens and its first statement; spans index the tokens.
struct Parsed {
  std::vector<Token> tokens;
  Statement statement;

  std::string Text(const TokenSpan& span) const {
    std::string text;
    for (size_t i = span.begin; i < span.end; ++i) text += (text.empty() ? "" : " ") + tokens[i].text;
    return text;
  }
};

Parsed ParseFirst(const std::string& sql) {
  Parsed parsed{Tokenize(sql), {}};
  const Parser parser(parsed.tokens);
  parsed.statement = parser.Parse(0, parser.StatementEnd(0));
  return parsed;
}

// The first word of each statement of a batch, parsing each as the session does.
std::vector<std::string> StatementStarts(const std::string& sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  const Parser parser(tokens);
  std::vector<std::string> starts;
  const size_t batchEnd = tokens.size() - kEndPadding;
  size_t i = parser.SkipSeparators(0, batchEnd);
  while (i < batchEnd) {
    const size_t end = parser.StatementEnd(i);
    parser.Parse(i, end);
    starts.push_back(tokens[i].text);
    i = parser.SkipSeparators(end, batchEnd);
  }
  return starts;
}

// The number of the error parsing the batch raises, 0 for none.
int ParseError(const std::string& sql) {
  try {
    StatementStarts(sql);
  } catch (const SqlException& e) {
    return e.error.number;
  }
  return 0;
}

TEST(TdsServerParser, FindsWhereEachStatementEnds) {
  struct Case {
    const char* sql;
    std::vector<std::string> starts;
  } cases[] = {
      {"select 1 select 2", {"select", "select"}},
      {"select a from t where a in (select b from u) union select 3", {"select"}},
      {"drop table if exists t; select 1", {"drop", "select"}},
      {"if 1 = 1 print 'a' else delete from t select 3", {"if", "select"}},
      {"if exists (select 1 from t) begin insert into t values (1) update t set a = 2 end else print 'x' select 4",
       {"if", "select"}},
      {"begin tran insert into t values (1), (2) commit tran", {"begin", "insert", "commit"}},
      {"insert into t select a from u delete from u", {"insert", "delete"}},
      {"insert into t default values select 1", {"insert", "select"}},
      {"update t set a = (select max(b) from u), c = 1 where d = 2 set nocount on", {"update", "set"}},
      {"select case when a = 1 then 'x' else 'y' end from t set xact_abort off", {"select", "set"}},
      {"set transaction isolation level read committed select 1", {"set", "select"}},
      {"insert bulk t (a int) with (KEEP_NULLS)", {"insert"}},
      {";; select 1;; ; select 2;", {"select", "select"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseError(c.sql), 0) << c.sql;
    if (ParseError(c.sql) == 0) {
      EXPECT_EQ(StatementStarts(c.sql), c.starts) << c.sql;
    }
  }
}

TEST(TdsServerParser, RefusesWhatSqlServerRefusesWithItsErrorNumbers) {
  struct Case {
    const char* sql;
    int error;
  } cases[] = {
      {"end", 102},
      {"select (1", 102},
      {"truncate table t extra", 102},
      {"truncate t", 102},
      {"update t where a = 1", 102},
      {"update t set a 1", 102},
      {"create index ix t (a)", 102},
      {"create table t a int", 102},
      {"create table t (a int) extra", 102},
      {"delete t order by a", 102},
      {"insert into t (1) values (1)", 102},
      {"insert into t exec p", 102},
      {"set identity_insert t maybe", 102},
      {"use 'db'", 102},
      {"create table t (a footype)", 243},
      {"set bogus on", 195},
      {"set @x = 1", 137},
      {"dbcc checkdb", 2526},
      {"with c as (select 1 as x) select x from c", 50000},
      {"select a into t2 from t", 50000},
      {"create view v as select 1", 50000},
      {"alter view v as select 1", 50000},
      {"drop view v", 50000},
      {"update top (1) t set a = 1", 50000},
      {"delete top (1) from t", 50000},
      {"set implicit_transactions on", 50000},
      {"set implicit_transactions off", 0},
      {"save tran s", 102},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseError(c.sql), c.error) << c.sql;
  }
}

TEST(TdsServerParser, ReadsCreateTableIntoItsDefinition) {
  const Parsed parsed = ParseFirst(
      "create table s.[my table] (id int identity(5, -2) not null primary key, "
      "name nvarchar(20) collate Latin1_General_CI_AS default N'it''s', code varchar(3) null unique, "
      "constraint fk_t foreign key (id) references other (oid) on delete cascade)");
  const auto* create = std::get_if<CreateTable>(&parsed.statement);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->name.schema, "s");
  EXPECT_EQ(create->name.name, "my table");
  const TableDef& def = create->definition;
  ASSERT_EQ(def.columns.size(), 3u);
  EXPECT_TRUE(def.columns[0].identity);
  EXPECT_EQ(def.columns[0].identitySeed, 5);
  EXPECT_EQ(def.columns[0].identityIncrement, -2);
  EXPECT_FALSE(def.columns[0].nullable);
  EXPECT_EQ(def.columns[1].type.id, TypeId::NVarChar);
  EXPECT_EQ(def.columns[1].type.length, 20);
  EXPECT_EQ(def.columns[1].defaultExpr, "N'it''s'");
  EXPECT_EQ(create->nullabilityGiven, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(create->collations.size(), 3u);
  EXPECT_EQ(create->collations[1], std::optional<std::string>("Latin1_General_CI_AS"));
  EXPECT_FALSE(create->collations[0]);
  ASSERT_EQ(def.indexes.size(), 2u);
  EXPECT_TRUE(def.indexes[0].primaryKey);
  EXPECT_EQ(def.indexes[0].columns, std::vector<std::string>{"id"});
  EXPECT_TRUE(def.indexes[1].uniqueConstraint);
  EXPECT_EQ(def.indexes[1].columns, std::vector<std::string>{"code"});
  ASSERT_EQ(def.foreignKeys.size(), 1u);
  EXPECT_EQ(def.foreignKeys[0].name, "fk_t");
  EXPECT_EQ(def.foreignKeys[0].refTable, "other");
  EXPECT_EQ(def.foreignKeys[0].refColumns, std::vector<std::string>{"oid"});
  ASSERT_EQ(create->referencedTables.size(), 1u);
  EXPECT_EQ(create->referencedTables[0].display, "other");
}

TEST(TdsServerParser, ReadsDataChangesIntoTheirParts) {
  {
    const Parsed parsed = ParseFirst("insert into t (a, b) values (1, default), (@p + 1, 'x')");
    const auto* insert = std::get_if<Insert>(&parsed.statement);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->columns, (std::optional<std::vector<std::string>>{{"a", "b"}}));
    ASSERT_EQ(insert->rows.size(), 2u);
    EXPECT_TRUE(insert->rows[0][1].isDefault);
    EXPECT_EQ(parsed.Text(insert->rows[1][0].expression), "@p + 1");
  }
  {
    const Parsed parsed = ParseFirst("insert t select a, b from u");
    const auto* insert = std::get_if<Insert>(&parsed.statement);
    ASSERT_NE(insert, nullptr);
    EXPECT_FALSE(insert->columns);
    EXPECT_EQ(insert->source, Insert::Source::Select);
    EXPECT_EQ(parsed.Text(insert->select), "select a , b from u");
  }
  {
    const Parsed parsed = ParseFirst("update dbo.t with (tablock) set a = f(1, 2), b = default from u where t.k = u.k");
    const auto* update = std::get_if<Update>(&parsed.statement);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->table.schema, "dbo");
    ASSERT_EQ(update->assignments.size(), 2u);
    EXPECT_EQ(parsed.Text(update->assignments[0].value), "f ( 1 , 2 )");
    EXPECT_TRUE(update->assignments[1].isDefault);
    ASSERT_TRUE(update->firstFromTable);
    EXPECT_EQ(update->firstFromTable->name, "u");
    EXPECT_EQ(parsed.Text(update->rest), "from u where t . k = u . k");
  }
  {
    const Parsed parsed = ParseFirst("delete from t where a = 1");
    const auto* remove = std::get_if<Delete>(&parsed.statement);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(parsed.Text(remove->where), "where a = 1");
  }
  {
    const Parsed parsed = ParseFirst("insert bulk t ([a] int) with (KEEP_NULLS, KEEP_IDENTITY)");
    const auto* bulk = std::get_if<InsertBulk>(&parsed.statement);
    ASSERT_NE(bulk, nullptr);
    EXPECT_TRUE(bulk->keepNulls);
    EXPECT_TRUE(bulk->keepIdentity);
    EXPECT_FALSE(bulk->checkConstraints);
    EXPECT_TRUE(bulk->order.empty());
    EXPECT_EQ(bulk->hints, "KEEP_NULLS, KEEP_IDENTITY");
  }
  {
    const Parsed parsed = ParseFirst("insert bulk t ([a] int, [b] int) with (tablock, ORDER([a] ASC, b desc), KEEP_NULLS)");
    const auto* bulk = std::get_if<InsertBulk>(&parsed.statement);
    ASSERT_NE(bulk, nullptr);
    ASSERT_EQ(bulk->order.size(), 2u);
    EXPECT_EQ(bulk->order[0].name, "a");
    EXPECT_FALSE(bulk->order[0].descending);
    EXPECT_EQ(bulk->order[1].name, "b");
    EXPECT_TRUE(bulk->order[1].descending);
    EXPECT_TRUE(bulk->keepNulls);
    EXPECT_EQ(bulk->hints, "TABLOCK, ORDER(a ASC, b DESC), KEEP_NULLS");
  }
}

TEST(TdsServerParser, ReadsControlAndSessionStatements) {
  {
    const Parsed parsed = ParseFirst("if not exists (select 1 from t) insert into t values (1); else print 'x'");
    const auto* branch = std::get_if<IfStatement>(&parsed.statement);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(parsed.Text(branch->condition), "not exists ( select 1 from t )");
    EXPECT_EQ(parsed.Text(branch->then), "insert into t values ( 1 )");
    ASSERT_TRUE(branch->otherwise);
    EXPECT_EQ(parsed.Text(*branch->otherwise), "print x");
  }
  {
    const Parsed parsed = ParseFirst("set nocount on");
    const auto* option = std::get_if<SetOption>(&parsed.statement);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->kind, SetOption::Kind::NoCount);
    EXPECT_TRUE(option->on);
  }
  {
    const Parsed parsed = ParseFirst("set identity_insert db.dbo.t off");
    const auto* identity = std::get_if<SetIdentityInsert>(&parsed.statement);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->table.db, "db");
    EXPECT_FALSE(identity->on);
  }
  {
    const Parsed parsed = ParseFirst("exec sp_executesql N'select @a', N'@a int', @a = 1");
    const auto* exec = std::get_if<ExecProcedure>(&parsed.statement);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(exec->procedure.name, "sp_executesql");
    ASSERT_EQ(exec->arguments.size(), 3u);
    EXPECT_EQ(exec->arguments[2].name, "@a");
    EXPECT_EQ(parsed.Text(exec->arguments[2].value), "1");
  }
  {
    const Parsed parsed = ParseFirst("DBCC TDSTEST_DISCONNECT(3)");
    const auto* hook = std::get_if<DbccTestHook>(&parsed.statement);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->kind, DbccTestHook::Kind::Disconnect);
    EXPECT_EQ(hook->countdown, 3);
  }
  {
    const Parsed parsed = ParseFirst("DBCC TDSTEST_BULKLOADS");
    const auto* hook = std::get_if<DbccTestHook>(&parsed.statement);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->kind, DbccTestHook::Kind::BulkLoads);
  }
  {
    const Parsed parsed = ParseFirst("drop index t.ix");
    const auto* drop = std::get_if<DropIndex>(&parsed.statement);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->index, "ix");
    EXPECT_EQ(drop->table.name, "t");
  }
  {
    const Parsed parsed = ParseFirst("alter table t add column_b int");
    const auto* alter = std::get_if<AlterTable>(&parsed.statement);
    ASSERT_NE(alter, nullptr);
    EXPECT_FALSE(alter->addKey) << "a form the server does not support is refused when it runs, after the name";
  }
}

}  // namespace
}  // namespace tds
