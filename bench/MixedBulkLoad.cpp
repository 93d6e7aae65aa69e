#include "MixedBulkLoad.h"

#include <sybdb.h>
#include <sybfront.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/DbLibClient.h"

namespace quarrow::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatchRows = 10000;

// User plus system CPU seconds the process has used so far, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: the fields counted here start after its closing parenthesis.
  size_t pos = stat.rfind(')');
  if (pos == std::string::npos) return 0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(stat.c_str() + pos + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                  &stime) != 2) {
    return 0;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One row's values, in the host forms both loads bind; the texts end in NUL.
struct MixedRow {
  DBINT intValue = 0;
  DBBIGINT bigValue = 0;
  DBFLT8 floatValue = 0;
  DBINT bitValue = 0;
  char decimalText[32] = {};
  char floatText[32] = {};
  char datetimeText[32] = {};
  char datetime2Text[40] = {};
  char dateText[16] = {};
  char bitText[2] = {};
  char nvarcharText[128] = {};
  char varcharText[128] = {};
  BYTE bytes[50] = {};
  DBINT byteCount = 0;
  char guidText[40] = {};

  void Fill(int i) {
    intValue = i * 7 - 1000000;
    bigValue = static_cast<DBBIGINT>(i) * 1000003LL;
    floatValue = i * 0.25 + 0.1;
    bitValue = i % 2;
    std::snprintf(decimalText, sizeof decimalText, "%d.%04d", (i * 37) % 100000000, i % 10000);
    std::snprintf(floatText, sizeof floatText, "%.17g", floatValue);
    const int month = i % 12 + 1, day = i % 28 + 1, hour = i % 24, minute = i % 60, second = (i / 60) % 60;
    std::snprintf(datetimeText, sizeof datetimeText, "2024-%02d-%02d %02d:%02d:%02d.%03d", month, day, hour, minute,
                  second, (i % 333) * 3);
    std::snprintf(datetime2Text, sizeof datetime2Text, "2023-%02d-%02d %02d:%02d:%02d.%07d", month, day, hour,
                  minute, second, i % 10000000);
    std::snprintf(dateText, sizeof dateText, "19%02d-%02d-%02d", i % 100, month, day);
    bitText[0] = static_cast<char>('0' + bitValue);
    // Accented letters: UTF-16 for the nvarchar column, code page 1252 for the varchar one.
    std::snprintf(nvarcharText, sizeof nvarcharText, "Name \xC3\xBC%d of the row, K\xC3\xB6ln", i);
    std::snprintf(varcharText, sizeof varcharText, "Code %d caf\xC3\xA9 %d", i, i % 977);
    byteCount = 1 + i % 50;
    for (DBINT b = 0; b < byteCount; ++b) bytes[b] = static_cast<BYTE>((i + b) & 0xFF);
    std::snprintf(guidText, sizeof guidText, "6F9619FF-8B86-D011-B42D-%012X", i);
  }
};

void Must(RETCODE rc, const char* what) {
  if (rc == FAIL) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
}

void BindText(DBPROCESS* dbproc, char* text, int column) {
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(text), 0, -1, reinterpret_cast<BYTE*>(const_cast<char*>("")), 1,
                SYBCHAR, column),
       "bcp_bind");
}

// Sends `rows` rows filled by `row` in batches, and times them: wall clock and the server's CPU.
IntakeFigures Send(quarrow::test::DbLibClient& client, pid_t server, const char* table, int rows, MixedRow& row) {
  DBPROCESS* dbproc = client.Handle();
  const double cpuBefore = CpuSeconds(server);
  const auto start = Clock::now();
  long stored = 0;
  for (int i = 1; i <= rows; ++i) {
    row.Fill(i);
    Must(bcp_collen(dbproc, row.byteCount, 11), "bcp_collen");
    Must(bcp_sendrow(dbproc), "bcp_sendrow");
    if (i % kBatchRows == 0) stored += bcp_batch(dbproc);
  }
  stored += bcp_done(dbproc);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds(server) - cpuBefore;
  if (stored != rows || client.Scalar(std::string("select count(*) from ") + table) != std::to_string(rows)) {
    std::fprintf(stderr, "bulk load into %s stored %ld of %d rows\n", table, stored, rows);
    std::exit(1);
  }
  return {rows / elapsed, cpu * 1e6 / rows};
}

}  // namespace

IntakeFigures LoadMixedTyped(quarrow::test::DbLibClient& client, pid_t server, int rows) {
  client.Run(
      "create table mixed_typed (i int not null, b bigint, d decimal(18,4), f float, dt datetime, dt2 datetime2, "
      "da date, bt bit, nv nvarchar(100), vc varchar(100), vb varbinary(50), g uniqueidentifier)");
  DBPROCESS* dbproc = client.Handle();
  Must(bcp_init(dbproc, "mixed_typed", nullptr, nullptr, DB_IN), "bcp_init");
  MixedRow row;
  // Numbers in their own host types, the rest as text that db-lib converts to each column's type,
  // so the server receives every value in its column's TDS type.
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.intValue), 0, -1, nullptr, 0, SYBINT4, 1), "bcp_bind");
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.bigValue), 0, -1, nullptr, 0, SYBINT8, 2), "bcp_bind");
  BindText(dbproc, row.decimalText, 3);
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.floatValue), 0, -1, nullptr, 0, SYBFLT8, 4), "bcp_bind");
  BindText(dbproc, row.datetimeText, 5);
  BindText(dbproc, row.datetime2Text, 6);
  BindText(dbproc, row.dateText, 7);
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.bitValue), 0, -1, nullptr, 0, SYBINT4, 8), "bcp_bind");
  BindText(dbproc, row.nvarcharText, 9);
  BindText(dbproc, row.varcharText, 10);
  Must(bcp_bind(dbproc, row.bytes, 0, 0, nullptr, 0, SYBBINARY, 11), "bcp_bind");
  BindText(dbproc, row.guidText, 12);
  return Send(client, server, "mixed_typed", rows, row);
}

IntakeFigures LoadMixedAsText(quarrow::test::DbLibClient& client, pid_t server, int rows) {
  client.Run(
      "create table mixed_text (i bigint not null, b bigint, d nvarchar(max), f nvarchar(max), dt nvarchar(max), "
      "dt2 nvarchar(max), da nvarchar(max), bt nvarchar(max), nv nvarchar(max), vc nvarchar(max), "
      "vb varbinary(max), g nvarchar(max))");
  DBPROCESS* dbproc = client.Handle();
  Must(bcp_init(dbproc, "mixed_text", nullptr, nullptr, DB_IN), "bcp_init");
  MixedRow row;
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.intValue), 0, -1, nullptr, 0, SYBINT4, 1), "bcp_bind");
  Must(bcp_bind(dbproc, reinterpret_cast<BYTE*>(&row.bigValue), 0, -1, nullptr, 0, SYBINT8, 2), "bcp_bind");
  BindText(dbproc, row.decimalText, 3);
  BindText(dbproc, row.floatText, 4);
  BindText(dbproc, row.datetimeText, 5);
  BindText(dbproc, row.datetime2Text, 6);
  BindText(dbproc, row.dateText, 7);
  BindText(dbproc, row.bitText, 8);
  BindText(dbproc, row.nvarcharText, 9);
  BindText(dbproc, row.varcharText, 10);
  Must(bcp_bind(dbproc, row.bytes, 0, 0, nullptr, 0, SYBBINARY, 11), "bcp_bind");
  BindText(dbproc, row.guidText, 12);
  return Send(client, server, "mixed_text", rows, row);
}

}  // namespace quarrow::bench
