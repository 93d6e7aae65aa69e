// SQLite's failures reach callers as the project's database error: SQLite's own message, as
// before, with its primary and extended result codes and whether the database can still be used.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/DatabaseError.h"
#include "db/UniConnection.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

using test::SqliteConnection;
using test::TempDir;
using test::WriteBytes;

TEST(SqliteError, StatementsFailWithTheirResultCodes) {
  TempDir dir;
  auto connection = SqliteConnection(dir.File("codes.db"));
  connection->Open();
  connection->ExecSQL("create table t (id integer primary key, name text not null unique)");
  connection->ExecSQL("insert into t values (1, 'a')");
  struct Case {
    const char* sql;
    const char* message;
    int code;
    int extendedCode;
  } cases[] = {
      {"insert into t values (2, 'a')", "UNIQUE constraint failed: t.name", SQLITE_CONSTRAINT,
       SQLITE_CONSTRAINT_UNIQUE},
      {"insert into t values (1, 'b')", "UNIQUE constraint failed: t.id", SQLITE_CONSTRAINT,
       SQLITE_CONSTRAINT_PRIMARYKEY},
      {"insert into t values (3, NULL)", "NOT NULL constraint failed: t.name", SQLITE_CONSTRAINT,
       SQLITE_CONSTRAINT_NOTNULL},
      {"select * from missing", "no such table: missing", SQLITE_ERROR, SQLITE_ERROR},
      {"selec 1", "near \"selec\": syntax error", SQLITE_ERROR, SQLITE_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      connection->ExecSQL(c.sql);
      ADD_FAILURE() << "ran";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
      EXPECT_EQ(error.ResultCode(), c.code);
      EXPECT_EQ(error.ExtendedResultCode(), c.extendedCode);
      EXPECT_FALSE(error.DatabaseUnusable());
      EXPECT_FALSE(error.ConnectionLost());
    }
  }
  // A refused statement leaves the database as it was.
  EXPECT_EQ(connection->ExecSQL("insert into t values (4, 'd')"), 1);
}

TEST(SqliteError, AFileThatIsNoDatabaseIsUnusable) {
  TempDir dir;
  const std::string path = dir.File("text.db");
  WriteBytes(path, std::string(4096, 'x'));
  auto connection = SqliteConnection(path, false);
  try {
    connection->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), "file is not a database: " + path);
    EXPECT_EQ(error.ResultCode(), SQLITE_NOTADB);
    EXPECT_TRUE(error.DatabaseUnusable());
  }
}

TEST(SqliteError, AFolderThatCannotHoldTheDatabaseIsUnusable) {
  TempDir dir;
  const std::string path = dir.File("no-folder") + "/new.db";
  auto connection = SqliteConnection(path);
  try {
    connection->Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), "unable to open database file: " + path);
    EXPECT_EQ(error.ResultCode(), SQLITE_CANTOPEN);
    EXPECT_TRUE(error.DatabaseUnusable());
  }
}

}  // namespace
}  // namespace quarrow
