// FreeTDS's own tools and Python's pymssql against the test server, as an outside client would use them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/DbLibClient.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

namespace quarrow::test {
namespace {

// An exit code of -1 means the command could not be started or did not end with a normal exit;
// output holds stdout and stderr together.
struct CommandResult {
  int exitCode = -1;
  std::string output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  // Appending 2>&1 sends the tool's stderr into the same pipe, so its failure messages show up in
  // the assertion output.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  // All output is read before pclose, which waits for the child; a child ended by a signal fails
  // WIFEXITED and also reports -1.
  int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(TdsServerClients, TsqlRunsStatements) {
  TdsTestServer server;
  TempDir dir;
  // The first select must give 41 + 1 = 42 under the column name total; each batch ends with go,
  // and exit ends the tsql session.
  std::ofstream(dir.File("script.sql")) << "create table t (a int, b varchar(10))\ngo\n"
                                           "insert into t values (41, 'x'), (1, 'y')\ngo\n"
                                           "select sum(a) as total from t\ngo\n"
                                           "select serverproperty('ProductVersion') as version, "
                                           "serverproperty('Collation') as coll\ngo\nexit\n";
  // TDSVER pins the FreeTDS protocol to 7.4, and the script reaches tsql on stdin.
  CommandResult r = RunCommand("TDSVER=7.4 tsql -H 127.0.0.1 -p " + std::to_string(server.Port()) + " -U sa -P " +
                               TdsTestServer::kPassword + " < " + dir.File("script.sql"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("total"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("42"), std::string::npos) << r.output;
  // tsql reads sql_variant values, which db-lib cannot convert.
  EXPECT_NE(r.output.find("15.0.2000.5\tSQL_Latin1_General_CP1_CI_AS"), std::string::npos) << r.output;
}

TEST(TdsServerClients, FreebcpCopiesHundredThousandRowsBothWays) {
  TdsTestServer server;
  TempDir dir;
  DbLibClient client(server.Port());
  client.Run("create table big (id int not null primary key, name varchar(40), amount decimal(12,2), at datetime2(3))");
  {
    std::ofstream in(dir.File("in.txt"));
    // Row i has amount (i % 1000).(i % 100) with the cents padded to two digits, e.g. i = 1005
    // gives 5.05, and day of month 1 + i % 28, also padded.
    for (int i = 1; i <= 100000; ++i) {
      in << i << "\tname " << i << "\t" << (i % 1000) << "." << (i % 100 < 10 ? "0" : "") << (i % 100) << "\t2024-01-"
         << (1 + i % 28 < 10 ? "0" : "") << (1 + i % 28) << " 10:11:12.345\n";
    }
  }
  // -c selects character mode, in which each row is one tab-separated line; both the input file
  // above and the check of out.txt rely on that.
  std::string common = " -S 127.0.0.1:" + std::to_string(server.Port()) + " -U sa -P " + TdsTestServer::kPassword + " -c";
  // -b 10000 sends the 100000 rows in batches of 10000.
  CommandResult in = RunCommand("TDSVER=7.4 freebcp big in " + dir.File("in.txt") + common + " -b 10000");
  ASSERT_EQ(in.exitCode, 0) << in.output;
  EXPECT_NE(in.output.find("100000 rows copied"), std::string::npos) << in.output;
  EXPECT_EQ(client.Scalar("select count(*) from big"), "100000");
  EXPECT_EQ(client.Scalar("select name from big where id = 99999"), "name 99999");
  // The whole parts are 100 cycles of 0..999, 100 × 499500 = 49950000, and the cents are 1000
  // cycles of 0..99, 1000 × 4950 / 100 = 49500, so the total is 49999500.00.
  EXPECT_EQ(client.Scalar("select cast(sum(amount) as varchar(30)) from big"), "49999500.00");

  CommandResult out = RunCommand("TDSVER=7.4 freebcp big out " + dir.File("out.txt") + common);
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_NE(out.output.find("100000 rows copied"), std::string::npos) << out.output;
  std::ifstream copied(dir.File("out.txt"));
  std::string line;
  size_t lines = 0;
  std::string first;
  while (std::getline(copied, line)) {
    // Every line is counted; only the first is kept.
    if (lines++ == 0) first = line;
  }
  EXPECT_EQ(lines, 100000u);
  // The prefix covers only the id and the name, so the check does not depend on how freebcp
  // formats the decimal and datetime2 fields.
  EXPECT_EQ(first.substr(0, 9), "1\tname 1\t");
}

TEST(TdsServerClients, PymssqlInsertsWithParametersAndSelects) {
  // The test is skipped rather than failed when the system Python cannot import pymssql.
  if (RunCommand("/usr/bin/python3 -c 'import pymssql'").exitCode != 0) GTEST_SKIP() << "python3-pymssql is not installed";
  TdsTestServer server;
  TempDir dir;
  // The port and password go in as argv, so the script text stays fixed; the second row's name
  // holds a single quote, which must pass through a parameter.
  std::ofstream(dir.File("client.py"))
      << "import pymssql, sys\n"
         "conn = pymssql.connect(server='127.0.0.1', port=int(sys.argv[1]), user='sa', password=sys.argv[2],\n"
         "                       database='master', tds_version='7.3')\n"
         "cur = conn.cursor()\n"
         "cur.execute('create table p (id int, name nvarchar(20), amount decimal(10,2))')\n"
         "cur.executemany('insert into p values (%s, %s, %s)', [(1, 'a\\u00e9', 1.5), (2, \"o'k\", 2.25)])\n"
         "conn.commit()\n"
         "cur.execute('select id, name, amount from p where id = %s', (2,))\n"
         "print(cur.fetchall())\n"
         "cur.execute('select sum(amount), count_big(*), avg(amount), max(amount) from p')\n"
         "print(cur.fetchall())\n";
  CommandResult r = RunCommand("/usr/bin/python3 " + dir.File("client.py") + " " + std::to_string(server.Port()) + " " +
                               TdsTestServer::kPassword);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Python prints a string that contains a single quote inside double quotes, hence the expected
  // "o'k".
  EXPECT_NE(r.output.find("[(2, \"o'k\", Decimal('2.25'))]"), std::string::npos) << r.output;
  // Aggregates come back in SQL Server's types: decimal(38,2), bigint, decimal(38,6), decimal(10,2).
  EXPECT_NE(r.output.find("[(Decimal('3.75'), 2, Decimal('1.875000'), Decimal('2.25'))]"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quarrow::test
