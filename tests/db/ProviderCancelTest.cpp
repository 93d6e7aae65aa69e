// Cancel from another thread: a statement running on a connection ends early with
// EStatementCancelled, whichever moment the cancel comes (waiting for the server, or between two
// rows), and the connection runs the next statement as usual. Cancel with nothing running does
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "db/EStatementCancelled.h"
#include "db/UniConnection.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

class ProviderCancelTest : public ::testing::Test {
 protected:
  struct Provider {
    const char* name;
    std::function<std::unique_ptr<TUniConnection>(ProviderCancelTest&)> connect;
    // A statement whose rows (or single count) take far longer than the test: a cross join.
    const char* longQuery;
    long long fullRows;  // rows the long query would return
  };

  static std::vector<Provider> Providers() {
    return {
        {"SQLite",
         [](ProviderCancelTest& t) {
           auto c = SqliteConnection(t.dir.File("cancel.db"));
           c->Open();
           return c;
         },
         "select count(*) from t a, t b, t c, t d, t e, t f, t g, t h", 1},
        {"SQL Server",
         [](ProviderCancelTest& t) {
           auto c = test::TestServerConnection(t.server);
           c->Open();
           return c;
         },
         "select x.a from t x, t b, t c, t d, t e, t f, t g", 16LL * 16 * 16 * 16 * 16 * 16 * 16},
    };
  }

  static void SixteenRows(TUniConnection& c) {
    c.ExecSQL("create table t (a int)");
    c.ExecSQL("insert into t values (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(11),(12),(13),(14),(15),(16)");
  }

  static long long Count(TUniConnection& c, const std::string& sql) {
    auto cursor = c.Session().Execute(sql, {});
    long long value = 0;
    if (cursor && cursor->Next()) value = std::stoll(std::string(cursor->Text(0)));
    if (cursor) while (cursor->Next()) {}
    return value;
  }

  TempDir dir;
  TdsTestServer server;
};

TEST_F(ProviderCancelTest, ACancelFromAnotherThreadEndsTheRunningStatement) {
  for (const Provider& p : Providers()) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<TUniConnection> connection = p.connect(*this);
    SixteenRows(*connection);
    std::atomic<bool> ended{false};
    std::atomic<long long> rows{0};
    bool cancelled = false;
    std::string otherError;
    std::thread worker([&] {
      try {
        auto cursor = connection->Session().Execute(p.longQuery, {});
        while (cursor && cursor->Next()) rows.fetch_add(1, std::memory_order_relaxed);
      } catch (const EStatementCancelled&) {
        cancelled = true;
      } catch (const std::exception& error) {
        otherError = error.what();
      }
      ended = true;
    });
    // Cancels until the statement has ended: the first ones may come before it started, when
    // there is nothing to cancel.
    while (!ended) {
      connection->Cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    EXPECT_TRUE(cancelled) << otherError;
    EXPECT_LT(rows.load(), p.fullRows) << "the statement ran to its end";
    // The connection goes on as before: the next statement runs, also after a cancel with
    // nothing running.
    connection->Cancel();
    EXPECT_EQ(Count(*connection, "select count(*) from t"), 16);
    EXPECT_EQ(connection->ExecSQL("update t set a = a where a <= 3"), 3);
  }
}

// Cancels arriving at every moment of short statements (before one is sent, while it is sent,
// while its answer comes, after it ended): each statement either ends cancelled or answers
// right, and nothing of a cancelled statement is left to spoil the next one.
TEST_F(ProviderCancelTest, CancelsAtAnyMomentNeverSpoilTheNextStatement) {
  for (const Provider& p : Providers()) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<TUniConnection> connection = p.connect(*this);
    SixteenRows(*connection);
    std::atomic<bool> running{true};
    std::thread canceller([&] {
      while (running) connection->Cancel();
    });
    int answered = 0;
    int cancelled = 0;
    std::string wrong;
    for (int i = 0; i < 300 && wrong.empty(); ++i) {
      try {
        long long n = Count(*connection, "select count(*) from t");
        if (n != 16) wrong = "counted " + std::to_string(n);
        ++answered;
      } catch (const EStatementCancelled&) {
        ++cancelled;
      } catch (const std::exception& error) {
        wrong = error.what();
      }
    }
    running = false;
    canceller.join();
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(answered + cancelled, 300);
    EXPECT_EQ(Count(*connection, "select count(*) from t"), 16);
  }
}

}  // namespace
}  // namespace quarrow::test
