// A bulk load said to be sorted (an ORDER hint) must come in that order when the table has a
// clustered index; SQL Server fails the batch otherwise (4819). db-lib cannot send an ORDER hint
// with its columns, so the load is handed to the session as the server reads it off the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InProcessServer.h"
#include "Server.h"
#include "Session.h"
#include "TdsCodec.h"

namespace tds {
namespace {

class Collected : public ResultSink {
 public:
  void Columns(const std::vector<OutColumn>&) override {}
  void Row(const std::vector<Value>& values) override { firstValues.push_back(values.at(0).i); }
  void Done(uint16_t, uint16_t, uint64_t) override {}
  void Error(const SqlError& error) override { errors.push_back(error.number); }
  void Info(int, const std::string&) override {}
  void DatabaseChanged(const std::string&, const std::string&) override {}
  void TransactionChanged(int) override {}
  bool Cancelled() override { return false; }

  std::vector<int> errors;
  std::vector<int64_t> firstValues;  // of each row
};

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

// The BULK LOAD message of rows of one nullable int column "id".
std::string IdRows(const std::vector<int>& ids) {
  std::string m = "\x81";
  PutLe(m, 1, 2);     // one column
  PutLe(m, 0, 4);     // user type
  PutLe(m, 0x09, 2);  // nullable, updatable
  m += "\x26\x04";    // INTN(4)
  m += '\x02';
  m += std::string("i\0d\0", 4);
  for (int id : ids) {
    m += "\xD1\x04";
    PutLe(m, static_cast<uint32_t>(id), 4);
  }
  m += '\xFD';
  PutLe(m, 0, 2);  // DONE status
  PutLe(m, 0, 2);  // current command
  PutLe(m, 0, 8);  // row count
  return m;
}

TEST(TdsServerBulkOrder, RowsOutOfAnOrderHintsOrderFailTheBatchOnAClusteredTable) {
  struct Case {
    const char* what;
    const char* table;
    const char* hints;
    std::vector<int> ids;
    int error;  // 0: the rows are stored
  };
  const Case cases[] = {
      {"in order", "create table t (id int not null primary key)", "ORDER(id ASC)", {1, 2, 5}, 0},
      {"out of order", "create table t (id int not null primary key)", "TABLOCK, ORDER([id])", {1, 5, 2}, 4819},
      {"descending", "create table t (id int); create clustered index ix on t (id desc)", "ORDER(id DESC)",
       {5, 5, 2}, 0},
      {"descending, out of order", "create table t (id int); create clustered index ix on t (id desc)",
       "ORDER(id DESC)", {5, 6}, 4819},
      {"no clustered index: the hint means nothing", "create table t (id int not null primary key nonclustered)",
       "ORDER(id ASC)", {3, 1, 2}, 0},
      {"no hint", "create table t (id int not null primary key)", "KEEP_NULLS", {3, 1, 2}, 0},
      {"a column the table lacks", "create table t (id int not null primary key)", "ORDER(nosuch ASC)", {1}, 207},
  };
  InProcessServer inProcess;
  ServerState& server = inProcess.State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(server);
    session.Login("master");
    Collected sink;
    session.ExecuteBatch(std::string("drop table if exists t; ") + c.table, {}, sink);
    ASSERT_TRUE(sink.errors.empty()) << sink.errors.front();
    session.ExecuteBatch(std::string("insert bulk t ([id] int) with (") + c.hints + ")", {}, sink);
    if (session.BulkPending()) session.BulkLoad(IdRows(c.ids), kTds74, sink);
    EXPECT_EQ(sink.errors, c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error});
    Collected counted;
    session.ExecuteBatch("select count(*) from t", {}, counted);
    const int64_t stored = c.error == 0 ? static_cast<int64_t>(c.ids.size()) : 0;
    EXPECT_EQ(counted.firstValues, std::vector<int64_t>{stored}) << "a refused batch stores nothing";
  }
  std::vector<ServerState::BulkLoadNote> noted = server.TakeBulkLoads();
  ASSERT_EQ(noted.size(), 7u);
  EXPECT_EQ(noted[1].table, "dbo.t");
  EXPECT_EQ(noted[1].hints, "TABLOCK, ORDER(id ASC)");
}

}  // namespace
}  // namespace tds
