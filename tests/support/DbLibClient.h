#pragma once
// A small FreeTDS db-lib client for tests: runs SQL and returns every result set as text, and
// every server message with its number.
#include <optional>
#include <string>
#include <vector>

struct tds_dblib_dbprocess;

namespace quarrow::test {

struct ServerMessage {
  int number = 0;
  int severity = 0;
  std::string text;
};

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<int> types;  // db-lib type codes
  std::vector<int> precisions, scales;  // of decimal and date/time columns, as dbcoltypeinfo gives them
  std::vector<std::vector<std::optional<std::string>>> rows;
};

struct BatchResult {
  std::vector<ResultSet> sets;
  std::vector<ServerMessage> errors;  // severity > 10
  std::vector<ServerMessage> infos;
  std::vector<long> rowCounts;        // DBCOUNT after each statement that reports one
  bool failed = false;                // dbsqlexec or dbresults failed

  // Number of the first error, 0 when none.
  int FirstError() const { return errors.empty() ? 0 : errors.front().number; }
};

class DbLibClient {
 public:
  // Logs in; `tdsVersion` like "7.4". Throws with the server's messages when the login fails.
  DbLibClient(int port, const std::string& database = "master", const std::string& user = "sa",
              const std::string& password = "Quarrow-Test-1", const std::string& tdsVersion = "7.4");
  DbLibClient(const DbLibClient&) = delete;
  DbLibClient& operator=(const DbLibClient&) = delete;
  ~DbLibClient();

  BatchResult Run(const std::string& sql);
  // The first column of the first row, "" when none.
  std::string Scalar(const std::string& sql);
  tds_dblib_dbprocess* Handle() const { return dbproc_; }

  std::vector<ServerMessage> messages;  // filled by the handlers

 private:
  tds_dblib_dbprocess* dbproc_ = nullptr;
};

// Tries a login and returns the server's messages (empty when it succeeded).
std::vector<ServerMessage> TryLogin(int port, const std::string& user, const std::string& password,
                                    const std::string& database = "master", const std::string& tdsVersion = "7.4");

}  // namespace quarrow::test
