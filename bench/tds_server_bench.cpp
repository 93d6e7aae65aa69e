// How fast the TDS test server takes rows, so that it never limits Quarrow's own benchmarks:
//   1. bulk copy of narrow rows through db-lib's bcp API, in batches of 10,000;
//   2. single-row parameterised inserts through sp_executesql RPC calls;
//   3. bulk copy of rows of a mixed table, typed and as text into staging-like columns, with the
//      server's CPU time per row beside the rate (MixedBulkLoad.cpp).
// Usage: tds_server_bench [bulk rows] [single-row inserts] [mixed rows] [both|typed|text]; a count of 0 leaves
// that load out, and "typed" or "text" loads the mixed rows one way only (to profile the server).
#include <sybdb.h>
#include <sybfront.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MixedBulkLoad.h"
#include "support/DbLibClient.h"
#include "support/TdsTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double BulkLoad(quarrow::test::DbLibClient& client, int rows) {
  client.Run("create table narrow (id int not null, qty int, code varchar(12))");
  DBPROCESS* dbproc = client.Handle();
  if (bcp_init(dbproc, "narrow", nullptr, nullptr, DB_IN) == FAIL) std::exit(1);
  DBINT id = 0, qty = 0;
  char code[16];
  bcp_bind(dbproc, reinterpret_cast<BYTE*>(&id), 0, -1, nullptr, 0, SYBINT4, 1);
  bcp_bind(dbproc, reinterpret_cast<BYTE*>(&qty), 0, -1, nullptr, 0, SYBINT4, 2);
  bcp_bind(dbproc, reinterpret_cast<BYTE*>(code), 0, -1, reinterpret_cast<BYTE*>(const_cast<char*>("")), 1, SYBCHAR, 3);
  auto start = Clock::now();
  long stored = 0;
  for (int i = 1; i <= rows; ++i) {
    id = i;
    qty = i % 97;
    std::snprintf(code, sizeof code, "C%07d", i);
    if (bcp_sendrow(dbproc) == FAIL) std::exit(1);
    if (i % 10000 == 0) stored += bcp_batch(dbproc);
  }
  stored += bcp_done(dbproc);
  double elapsed = Seconds(start);
  if (stored != rows || client.Scalar("select count(*) from narrow") != std::to_string(rows)) {
    std::fprintf(stderr, "bulk load stored %ld of %d rows\n", stored, rows);
    std::exit(1);
  }
  return rows / elapsed;
}

double SingleRowInserts(quarrow::test::DbLibClient& client, int rows) {
  client.Run("create table single (id int not null, name nvarchar(40), amount decimal(12,2))");
  DBPROCESS* dbproc = client.Handle();
  const char* stmt = "insert into single (id, name, amount) values (@P1, @P2, @P3)";
  const char* params = "@P1 int,@P2 nvarchar(40),@P3 decimal(12,2)";
  auto start = Clock::now();
  for (int i = 1; i <= rows; ++i) {
    DBINT id = i;
    std::string name = "name " + std::to_string(i);
    std::string amount = std::to_string(i % 1000) + ".25";
    dbrpcinit(dbproc, const_cast<char*>("sp_executesql"), 0);
    dbrpcparam(dbproc, const_cast<char*>("@stmt"), 0, SYBVARCHAR, -1, static_cast<DBINT>(std::strlen(stmt)),
               reinterpret_cast<BYTE*>(const_cast<char*>(stmt)));
    dbrpcparam(dbproc, const_cast<char*>("@params"), 0, SYBVARCHAR, -1, static_cast<DBINT>(std::strlen(params)),
               reinterpret_cast<BYTE*>(const_cast<char*>(params)));
    dbrpcparam(dbproc, const_cast<char*>("@P1"), 0, SYBINT4, -1, -1, reinterpret_cast<BYTE*>(&id));
    dbrpcparam(dbproc, const_cast<char*>("@P2"), 0, SYBVARCHAR, -1, static_cast<DBINT>(name.size()),
               reinterpret_cast<BYTE*>(name.data()));
    dbrpcparam(dbproc, const_cast<char*>("@P3"), 0, SYBVARCHAR, -1, static_cast<DBINT>(amount.size()),
               reinterpret_cast<BYTE*>(amount.data()));
    if (dbrpcsend(dbproc) == FAIL || dbsqlok(dbproc) == FAIL) std::exit(1);
    while (dbresults(dbproc) != NO_MORE_RESULTS) {
    }
  }
  double elapsed = Seconds(start);
  if (client.Scalar("select count(*) from single") != std::to_string(rows)) {
    std::fprintf(stderr, "single-row inserts stored the wrong count\n");
    std::exit(1);
  }
  return rows / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  int bulkRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  int singleRows = argc > 2 ? std::atoi(argv[2]) : 20000;
  int mixedRows = argc > 3 ? std::atoi(argv[3]) : 200000;
  quarrow::test::TdsTestServer server;
  quarrow::test::DbLibClient client(server.Port());
  if (bulkRows > 0) {
    double bulk = BulkLoad(client, bulkRows);
    std::printf("bulk load, %d narrow rows in batches of 10000: %.0f rows/s\n", bulkRows, bulk);
  }
  if (singleRows > 0) {
    double single = SingleRowInserts(client, singleRows);
    std::printf("single-row parameterised inserts (sp_executesql), %d rows: %.0f rows/s\n", singleRows, single);
  }
  const std::string mixedWays = argc > 4 ? argv[4] : "both";
  quarrow::bench::IntakeFigures text, typed;
  if (mixedRows > 0 && mixedWays != "typed") {
    text = quarrow::bench::LoadMixedAsText(client, server.Pid(), mixedRows);
    std::printf("bulk load, %d mixed rows as text into staging-like columns: %.0f rows/s, server %.1f us/row\n",
                mixedRows, text.rowsPerSecond, text.serverMicrosPerRow);
  }
  if (mixedRows > 0 && mixedWays != "text") {
    typed = quarrow::bench::LoadMixedTyped(client, server.Pid(), mixedRows);
    std::printf("bulk load, %d mixed rows typed: %.0f rows/s, server %.1f us/row\n", mixedRows, typed.rowsPerSecond,
                typed.serverMicrosPerRow);
  }
  if (text.rowsPerSecond > 0 && typed.rowsPerSecond > 0) {
    std::printf("typed / text: %.2f of the rate, %.2f of the server's CPU per row\n",
                typed.rowsPerSecond / text.rowsPerSecond, typed.serverMicrosPerRow / text.serverMicrosPerRow);
  }
  return 0;
}
