// Results and bulk copies kept longer than their statement or their connection: a grid left open
// at log-off, a cursor dropped after the next statement began. Neither may reach a closed
// connection, nor take rows that belong to another statement.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

class ProviderLifetimeTest : public ::testing::Test {
 protected:
  struct Provider {
    const char* name;
    std::function<std::unique_ptr<TUniConnection>(ProviderLifetimeTest&)> connect;
  };

  static std::vector<Provider> Providers() {
    return {
        {"SQLite",
         [](ProviderLifetimeTest& t) {
           auto c = SqliteConnection(t.dir.File("lifetime.db"));
           c->Open();
           return c;
         }},
        {"SQL Server",
         [](ProviderLifetimeTest& t) {
           auto c = TestServerConnection(t.server);
           c->Open();
           return c;
         }},
    };
  }

  static void HundredRows(TUniConnection& c) {
    c.ExecSQL("create table t (a int)");
    std::string values;
    for (int i = 1; i <= 100; ++i) values += (i > 1 ? ",(" : "(") + std::to_string(i) + ")";
    c.ExecSQL("insert into t values " + values);
  }

  TempDir dir;
  TdsTestServer server;
};

TEST_F(ProviderLifetimeTest, AQueryLeftOpenAcrossCloseSaysTheConnectionIsClosed) {
  for (const Provider& p : Providers()) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<TUniConnection> connection = p.connect(*this);
    HundredRows(*connection);
    auto query = std::make_unique<TUniQuery>(connection.get());
    query->SQL = "select a from t order by a";
    query->Open();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->AsString(0), "1");

    connection->Close();
    if (std::string(p.name) == "SQL Server") {
      // SQLite keeps a closed database's statements readable until they end; db-lib cannot.
      EXPECT_THROW(query->Next(), std::runtime_error);
    }
    query.reset();  // must not touch the closed connection

    // The connection opens again and works as before.
    connection->Open();
    EXPECT_EQ(connection->ExecSQL("update t set a = a where a <= 3"), 3);
  }
}

TEST_F(ProviderLifetimeTest, ACursorDroppedAfterTheNextStatementBeganLeavesThatStatementsRows) {
  for (const Provider& p : Providers()) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<TUniConnection> connection = p.connect(*this);
    HundredRows(*connection);
    auto first = connection->Session().Execute("select a from t order by a", {});
    ASSERT_TRUE(first && first->Next());
    auto second = connection->Session().Execute("select a from t where a > 50 order by a", {});
    ASSERT_TRUE(second != nullptr);
    first.reset();
    long long rows = 0;
    while (second->Next()) ++rows;
    EXPECT_EQ(rows, 50);
  }
}

TEST_F(ProviderLifetimeTest, ABulkCopyLeftOpenAcrossCloseSaysTheConnectionIsClosed) {
  auto connection = TestServerConnection(server);
  connection->Open();
  connection->ExecSQL("create table b (a int)");
  auto copy = connection->BeginBulkCopy("b", {ProviderBulkCopy::Column::Integer});
  copy->SetInteger(0, 7);
  copy->Send();
  connection->Close();
  EXPECT_THROW(copy->SetInteger(0, 8), std::runtime_error);
  EXPECT_THROW(copy->Send(), std::runtime_error);
  EXPECT_THROW(copy->Done(), std::runtime_error);
  copy.reset();
  connection->Open();
  EXPECT_EQ(connection->ExecSQL("insert into b values (1)"), 1);
}

}  // namespace
}  // namespace quarrow::test
