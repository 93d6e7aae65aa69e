// The parts of the protocol beyond plain batches, through FreeTDS db-lib: RPC calls with
// parameters, output values and return status; bulk copy; cancel.
#include <gtest/gtest.h>
#include <sybdb.h>
#include <sybfront.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/DbLibClient.h"
#include "support/TdsTestServer.h"

namespace quarrow::test {
namespace {

// Calls a procedure with the given (type, text) parameters; returns the rows of the first result.
struct RpcParam {
  const char* name;
  int type;
  std::string value;
  bool output = false;
};

BatchResult CallRpc(DbLibClient& client, const char* proc, std::vector<RpcParam> params, int* returnStatus = nullptr,
                    std::vector<std::string>* outputs = nullptr) {
  DBPROCESS* dbproc = client.Handle();
  client.messages.clear();
  EXPECT_EQ(dbrpcinit(dbproc, proc, 0), SUCCEED);
  std::vector<DBINT> ints;
  ints.reserve(params.size());
  for (auto& p : params) {
    BYTE* data = reinterpret_cast<BYTE*>(p.value.data());
    DBINT length = static_cast<DBINT>(p.value.size());
    if (p.type == SYBINT4) {
      ints.push_back(std::stoi(p.value));
      data = reinterpret_cast<BYTE*>(&ints.back());
      length = -1;
    }
    EXPECT_EQ(dbrpcparam(dbproc, p.name, p.output ? DBRPCRETURN : 0, p.type, p.output ? 255 : -1, length, data), SUCCEED)
        << p.name;
  }
  BatchResult result;
  if (dbrpcsend(dbproc) == FAIL || dbsqlok(dbproc) == FAIL) result.failed = true;
  RETCODE rc;
  while (!result.failed && (rc = dbresults(dbproc)) != NO_MORE_RESULTS) {
    if (rc == FAIL) break;
    if (dbnumcols(dbproc) > 0) {
      ResultSet set;
      while (dbnextrow(dbproc) != NO_MORE_ROWS) {
        std::vector<std::optional<std::string>> row;
        for (int c = 1; c <= dbnumcols(dbproc); ++c) {
          char buffer[256];
          DBINT n = dbconvert(dbproc, dbcoltype(dbproc, c), dbdata(dbproc, c), dbdatlen(dbproc, c), SYBCHAR,
                              reinterpret_cast<BYTE*>(buffer), sizeof buffer);
          row.emplace_back(dbdata(dbproc, c) == nullptr ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<size_t>(n < 0 ? 0 : n))));
        }
        set.rows.push_back(row);
      }
      result.sets.push_back(set);
    }
  }
  if (returnStatus != nullptr && dbhasretstat(dbproc)) *returnStatus = dbretstatus(dbproc);
  if (outputs != nullptr) {
    for (int i = 1; i <= dbnumrets(dbproc); ++i) {
      char buffer[256];
      DBINT n = dbconvert(dbproc, dbrettype(dbproc, i), dbretdata(dbproc, i), dbretlen(dbproc, i), SYBCHAR,
                          reinterpret_cast<BYTE*>(buffer), sizeof buffer);
      outputs->emplace_back(buffer, static_cast<size_t>(n < 0 ? 0 : n));
    }
  }
  for (const auto& m : client.messages) (m.severity > 10 ? result.errors : result.infos).push_back(m);
  return result;
}

TEST(TdsServerRpc, ExecuteSqlWithParametersInsertsAndSelects) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int, name nvarchar(20), amount decimal(10,2))");
  for (int i = 1; i <= 3; ++i) {
    BatchResult r = CallRpc(client, "sp_executesql",
                            {{"@stmt", SYBVARCHAR, "insert into t (id, name, amount) values (@P1, @P2, @P3)"},
                             {"@params", SYBVARCHAR, "@P1 int,@P2 nvarchar(20),@P3 decimal(10,2)"},
                             {"@P1", SYBINT4, std::to_string(i)},
                             {"@P2", SYBVARCHAR, "n\xC3\xA4me " + std::to_string(i)},
                             {"@P3", SYBVARCHAR, "1" + std::to_string(i) + ".456"}});
    EXPECT_EQ(r.FirstError(), 0) << (r.errors.empty() ? "" : r.errors[0].text);
  }
  BatchResult r = CallRpc(client, "sp_executesql",
                          {{"@stmt", SYBVARCHAR, "select name, amount from t where id = @id"},
                           {"@params", SYBVARCHAR, "@id int"},
                           {"@id", SYBINT4, "2"}});
  ASSERT_EQ(r.sets.size(), 1u);
  ASSERT_EQ(r.sets[0].rows.size(), 1u);
  EXPECT_EQ(r.sets[0].rows[0][0], std::optional<std::string>("n\xC3\xA4me 2"));
  EXPECT_EQ(r.sets[0].rows[0][1], std::optional<std::string>("12.46"));
}

// A datetimeoffset parameter carries its UTC time and its offset: 08:30 UTC at +02:00 is 10:30
// where it was written, also across midnight and the turn of a year.
TEST(TdsServerRpc, DatetimeoffsetParametersAreUtcPlusTheirOffset) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  struct Case {
    int days;  // since 1900-01-01, of the UTC date
    int utcMinutes;
    int offset;
    const char* expected;
  } cases[] = {
      {43833, 8 * 60 + 30, 120, "2020-01-05 10:30:00.0000000 +02:00"},
      {43833, 23 * 60, 90, "2020-01-06 00:30:00.0000000 +01:30"},
      {44195, 3 * 60, -330, "2020-12-31 21:30:00.0000000 -05:30"},
      {44195, 0, 0, "2021-01-01 00:00:00.0000000 +00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DBDATETIMEALL value{};
    value.time = static_cast<DBUBIGINT>(c.utcMinutes) * 60 * 10000000ULL;
    value.date = c.days;
    value.offset = static_cast<DBSMALLINT>(c.offset);
    value.time_prec = 7;
    value.has_time = value.has_date = value.has_offset = 1;
    BatchResult r = CallRpc(client, "sp_executesql",
                            {{"@stmt", SYBVARCHAR, "select convert(nvarchar(40), @d)"},
                             {"@params", SYBVARCHAR, "@d datetimeoffset(7)"},
                             {"@d", SYBMSDATETIMEOFFSET, std::string(reinterpret_cast<const char*>(&value), sizeof value)}});
    ASSERT_EQ(r.FirstError(), 0) << (r.errors.empty() ? "" : r.errors[0].text);
    ASSERT_EQ(r.sets.size(), 1u);
    EXPECT_EQ(r.sets[0].rows, (std::vector<std::vector<std::optional<std::string>>>{{c.expected}}));
  }
}

TEST(TdsServerRpc, TextParametersKeepNulCharacters) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int, n nvarchar(20), v varchar(20))");
  const std::string text("a\0b\0", 4);
  BatchResult r = CallRpc(client, "sp_executesql",
                          {{"@stmt", SYBVARCHAR, "insert into t (id, n, v) values (1, @P1, @P2)"},
                           {"@params", SYBVARCHAR, "@P1 nvarchar(20),@P2 varchar(20)"},
                           {"@P1", SYBVARCHAR, text},
                           {"@P2", SYBVARCHAR, text}});
  ASSERT_EQ(r.FirstError(), 0) << (r.errors.empty() ? "" : r.errors[0].text);
  BatchResult stored = client.Run("select n, v, len(n), datalength(n), datalength(v) from t");
  ASSERT_EQ(stored.sets.size(), 1u);
  using Text = std::optional<std::string>;
  EXPECT_EQ(stored.sets[0].rows, (std::vector<std::vector<Text>>{{text, text, "4", "8", "4"}}));
}

TEST(TdsServerRpc, StatementMustBeUnicode) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  EXPECT_EQ(client.Run("exec sp_executesql 'select 1'").FirstError(), 214);
  EXPECT_EQ(client.Run("exec sp_executesql N'select 1'").FirstError(), 0);
}

TEST(TdsServerRpc, PrepareReturnsAHandleThatExecuteRuns) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int)");
  int status = -1;
  std::vector<std::string> outputs;
  BatchResult prepared = CallRpc(client, "sp_prepare",
                                 {{"@handle", SYBINT4, "0", true},
                                  {"@params", SYBVARCHAR, "@P1 int"},
                                  {"@stmt", SYBVARCHAR, "insert into t values (@P1)"}},
                                 &status, &outputs);
  EXPECT_EQ(prepared.FirstError(), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(outputs.size(), 1u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(CallRpc(client, "sp_execute", {{"@handle", SYBINT4, outputs[0]}, {"@P1", SYBINT4, std::to_string(i)}})
                  .FirstError(),
              0);
  }
  EXPECT_EQ(client.Scalar("select sum(id) from t"), "10");
  EXPECT_EQ(CallRpc(client, "sp_unprepare", {{"@handle", SYBINT4, outputs[0]}}).FirstError(), 0);
  EXPECT_EQ(CallRpc(client, "sp_execute", {{"@handle", SYBINT4, outputs[0]}, {"@P1", SYBINT4, "1"}}).FirstError(), 8179);
  EXPECT_EQ(CallRpc(client, "sp_nosuch", {}).FirstError(), 2812);
}

// Bulk copy through db-lib's bcp API, as the product's fast path will use it.
class Bcp {
 public:
  Bcp(DbLibClient& client, const std::string& table, const char* hints = nullptr, bool keepIdentity = false)
      : dbproc_(client.Handle()) {
    EXPECT_EQ(bcp_init(dbproc_, table.c_str(), nullptr, nullptr, DB_IN), SUCCEED);
    if (hints != nullptr) {
      bcp_options(dbproc_, BCPHINTS, reinterpret_cast<BYTE*>(const_cast<char*>(hints)), static_cast<int>(std::strlen(hints)));
    }
    if (keepIdentity) bcp_control(dbproc_, BCPKEEPIDENTITY, 1);
  }
  void BindInt(int column, DBINT* value) { EXPECT_EQ(bcp_bind(dbproc_, reinterpret_cast<BYTE*>(value), 0, -1, nullptr, 0, SYBINT4, column), SUCCEED); }
  // db-lib's bcp copies character host data into N-columns without converting it to UTF-16, so
  // the tests hand it UTF-16 bytes as character data of explicit length.
  void BindUtf16(int column, std::string* utf16, DBINT* length) {
    EXPECT_EQ(bcp_bind(dbproc_, reinterpret_cast<BYTE*>(utf16->data()), 0, static_cast<DBINT>(utf16->size()), nullptr, 0, SYBCHAR, column), SUCCEED);
    dbproc_column_ = column;
    length_ = length;
  }
  void SetUtf16(std::string* utf16) {
    bcp_colptr(dbproc_, reinterpret_cast<BYTE*>(utf16->data()), dbproc_column_);
    bcp_collen(dbproc_, static_cast<DBINT>(utf16->size()), dbproc_column_);
  }
  RETCODE Send() { return bcp_sendrow(dbproc_); }
  DBINT Batch() { return bcp_batch(dbproc_); }
  DBINT Done() { return bcp_done(dbproc_); }

 private:
  DBPROCESS* dbproc_;
  int dbproc_column_ = 0;
  DBINT* length_ = nullptr;
};

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (unsigned char c : ascii) {
    out += static_cast<char>(c);
    out += '\0';
  }
  return out;
}

TEST(TdsServerBulk, LoadsRowsInBatchesAndCountsThem) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create schema s; create table s.items (id int not null, name nvarchar(30), CONSTRAINT pk PRIMARY KEY (id))");
  for (const std::string name : {"items", "s.items", "master.s.items"}) {
    client.Run("delete from s.items");
    Bcp bcp(client, name == "items" ? "s.items" : name);
    DBINT id = 0;
    std::string text = Utf16("name");
    DBINT length = 0;
    bcp.BindInt(1, &id);
    bcp.BindUtf16(2, &text, &length);
    for (int i = 1; i <= 250; ++i) {
      id = i;
      text = Utf16("name " + std::to_string(i));
      text.insert(2, std::string("\xE4\x00", 2));  // "n\u00E4ame ..."
      bcp.SetUtf16(&text);
      ASSERT_EQ(bcp.Send(), SUCCEED);
      if (i % 100 == 0) {
        EXPECT_EQ(bcp.Batch(), 100) << name;
      }
    }
    EXPECT_EQ(bcp.Done(), 50) << name;
    EXPECT_EQ(client.Scalar("select count(*) from s.items"), "250") << name;
    EXPECT_EQ(client.Scalar("select name from s.items where id = 7"), "n\xC3\xA4" "ame 7") << name;
  }
}

TEST(TdsServerBulk, TextsKeepNulCharacters) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int not null, name nvarchar(30))");
  Bcp bcp(client, "t");
  DBINT id = 1;
  std::string text = Utf16(std::string("a\0b\0", 4));
  DBINT length = 0;
  bcp.BindInt(1, &id);
  bcp.BindUtf16(2, &text, &length);
  ASSERT_EQ(bcp.Send(), SUCCEED);
  EXPECT_EQ(bcp.Done(), 1);
  BatchResult stored = client.Run("select name, len(name), datalength(name) from t");
  ASSERT_EQ(stored.sets.size(), 1u);
  using Text = std::optional<std::string>;
  EXPECT_EQ(stored.sets[0].rows, (std::vector<std::vector<Text>>{{std::string("a\0b\0", 4), "4", "8"}}));
}

TEST(TdsServerBulk, RefusedBatchStoresNothingAndReportsTheError) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int not null primary key, name nvarchar(30))");
  client.Run("insert into t values (3, N'existing')");
  Bcp bcp(client, "t");
  DBINT id = 0;
  std::string text = Utf16("x");
  DBINT length = 0;
  bcp.BindInt(1, &id);
  bcp.BindUtf16(2, &text, &length);
  for (int i = 1; i <= 5; ++i) {
    id = i;
    bcp.Send();
  }
  DBINT stored = bcp.Batch();
  bcp.Done();
  EXPECT_LE(stored, 0);
  bool duplicate = false;
  for (const auto& m : client.messages) duplicate = duplicate || m.number == 2627;
  EXPECT_TRUE(duplicate);
  EXPECT_EQ(client.Scalar("select count(*) from t"), "1");
}

TEST(TdsServerBulk, KeepIdentityKeepsTheGivenValues) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int identity(1,1) not null, name nvarchar(30))");
  // db-lib's bcp sends the identity column when asked to keep identity; the server keeps the
  // values while IDENTITY_INSERT is on (or with the KEEP_IDENTITY hint), and ignores them otherwise.
  client.Run("set identity_insert t on");
  {
    Bcp bcp(client, "t", "CHECK_CONSTRAINTS", true);
    DBINT id = 0;
    std::string text = Utf16("k");
    DBINT length = 0;
    bcp.BindInt(1, &id);
    bcp.BindUtf16(2, &text, &length);
    for (int i : {40, 41}) {
      id = i;
      bcp.Send();
    }
    EXPECT_EQ(bcp.Done(), 2);
  }
  client.Run("set identity_insert t off");
  client.Run("insert into t (name) values (N'next')");
  EXPECT_EQ(client.Scalar("select max(id) from t"), "42");
  {
    Bcp bcp(client, "t", nullptr, true);
    DBINT id = 0;
    std::string text = Utf16("i");
    DBINT length = 0;
    bcp.BindInt(1, &id);
    bcp.BindUtf16(2, &text, &length);
    id = 1000;
    bcp.Send();
    EXPECT_EQ(bcp.Done(), 1);
  }
  EXPECT_EQ(client.Scalar("select max(id) from t"), "43") << "without IDENTITY_INSERT the given value is ignored";
}

TEST(TdsServerBulk, EveryBulkLoadIsNotedWithTheHintsTheClientSent) {
  // db-lib's bcp_options keeps one hint, and only its name: of "TABLOCK, KEEP_NULLS" the server
  // gets TABLOCK, and of "ORDER(id ASC)" a bare ORDER, which SQL Server refuses as a syntax error.
  struct Case {
    const char* given;  // to bcp_options
    const char* noted;  // as DBCC TDSTEST_BULKLOADS shows what ran; none for a statement refused unparsed
    int error;          // 0: the rows are stored
  };
  const Case cases[] = {
      {"TABLOCK, KEEP_NULLS", "TABLOCK", 0},
      {"keep_nulls", "KEEP_NULLS", 0},
      {"CHECK_CONSTRAINTS", "CHECK_CONSTRAINTS", 0},
      {"ORDER(id ASC)", nullptr, 102},
  };
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (id int not null primary key, name nvarchar(30))");
  client.Run("DBCC TDSTEST_BULKLOADS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    client.Run("delete from t");
    client.messages.clear();
    {
      Bcp bcp(client, "t", c.given);
      DBINT id = 1;
      std::string text = Utf16("x");
      DBINT length = 0;
      bcp.BindInt(1, &id);
      bcp.BindUtf16(2, &text, &length);
      bcp.Send();
      bcp.Done();
    }
    std::vector<int> errors;
    for (const auto& m : client.messages) {
      if (m.severity > 10) errors.push_back(m.number);
    }
    if (c.error == 0) {
      EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : client.messages.front().text);
    } else {
      EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end());
    }
    EXPECT_EQ(client.Scalar("select count(*) from t"), c.error == 0 ? "1" : "0");
    BatchResult noted = client.Run("DBCC TDSTEST_BULKLOADS");
    ASSERT_EQ(noted.sets.size(), 1u);
    using Text = std::optional<std::string>;
    using Noted = std::vector<std::vector<Text>>;
    EXPECT_EQ(noted.sets[0].rows, (c.noted == nullptr ? Noted{} : Noted{{"dbo.t", c.noted}}));
  }
  EXPECT_TRUE(client.Run("DBCC TDSTEST_BULKLOADS").sets.at(0).rows.empty()) << "each load is handed over once";
}

TEST(TdsServerCancel, CancelStopsALongResult) {
  TdsTestServer server;
  DbLibClient client(server.Port());
  client.Run("create table t (a int); insert into t values (1),(2),(3),(4),(5),(6),(7),(8)");
  std::string cross = "select x.a from t x, t b, t c, t d, t e, t f";  // 262,144 rows
  DBPROCESS* dbproc = client.Handle();
  dbcmd(dbproc, cross.c_str());
  ASSERT_EQ(dbsqlexec(dbproc), SUCCEED);
  ASSERT_EQ(dbresults(dbproc), SUCCEED);
  for (int i = 0; i < 10; ++i) dbnextrow(dbproc);
  EXPECT_EQ(dbcancel(dbproc), SUCCEED);
  // The connection stays usable.
  EXPECT_EQ(client.Scalar("select count(*) from t"), "8");
}

}  // namespace
}  // namespace quarrow::test
