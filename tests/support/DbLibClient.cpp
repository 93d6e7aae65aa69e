/*
 * A test client built on db-lib that runs SQL batches and returns each result set as text, with
 * every server and library message. Two callbacks, registered once per process, decide where each
 * message goes. While a login is in progress, they write to a vector the caller lends through
 * gLoginMessages. After login, dbsetuserdata ties the DBPROCESS to its DbLibClient, and messages
 * go to that client's messages. Run clears those messages, reads every result set, and splits the
 * messages into errors and infos by severity.
 */
#include "support/DbLibClient.h"

#include <sybdb.h>
#include <sybfront.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace quarrow::test {

namespace {

// db-lib's type code of sql_variant columns, which sybdb.h does not name.
constexpr int kSqlVariant = 98;

// Set only while Open runs, because it points at a vector on the caller's stack.
std::vector<ServerMessage>* gLoginMessages = nullptr;

// Messages with a DBPROCESS that carries a client go to that client. The rest go to the login
// sink, or are dropped when no sink is set.
std::vector<ServerMessage>* Sink(DBPROCESS* dbproc) {
  if (dbproc != nullptr) {
    if (auto* client = reinterpret_cast<DbLibClient*>(dbgetuserdata(dbproc))) return &client->messages;
  }
  return gLoginMessages;
}

int MessageHandler(DBPROCESS* dbproc, DBINT number, int, int severity, char* text, char*, char*, int) {
  if (auto* sink = Sink(dbproc)) sink->push_back({static_cast<int>(number), severity, text ? text : ""});
  return 0;
}

// Library errors are stored with negated numbers, so they cannot be confused with server message
// numbers. INT_CANCEL makes the failing db-lib call return FAIL.
int ErrorHandler(DBPROCESS* dbproc, int severity, int dberr, int, char* text, char*) {
  if (auto* sink = Sink(dbproc)) sink->push_back({-dberr, severity, text ? text : ""});
  return INT_CANCEL;
}

// dbinit and the handler registration are process-wide, so any number of clients share one setup.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    dbinit();
    dberrhandle(ErrorHandler);
    dbmsghandle(MessageHandler);
  });
}

DBPROCESS* Open(int port, const std::string& database, const std::string& user, const std::string& password,
                const std::string& tdsVersion) {
  InitOnce();
  LOGINREC* login = dblogin();
  DBSETLUSER(login, user.c_str());
  DBSETLPWD(login, password.c_str());
  DBSETLCHARSET(login, "UTF-8");
  DBSETLAPP(login, "quarrow-tests");
  // Any string other than "7.1", "7.2" or "7.3" selects 7.4; for example, "8.0" gives 7.4.
  BYTE version = tdsVersion == "7.1" ? DBVERSION_71 : tdsVersion == "7.2" ? DBVERSION_72
                 : tdsVersion == "7.3"                                       ? DBVERSION_73
                                                                             : DBVERSION_74;
  DBSETLVERSION(login, version);
  // The login gives up after 5 seconds.
  dbsetlogintime(5);
  std::string server = "127.0.0.1:" + std::to_string(port);
  DBPROCESS* dbproc = dbopen(login, server.c_str());
  dbloginfree(login);
  // An empty name or "master" skips dbuse. A failed dbuse closes the connection and is reported as
  // null, the same as a failed login.
  if (dbproc != nullptr && !database.empty() && database != "master") {
    if (dbuse(dbproc, database.c_str()) == FAIL) {
      dbclose(dbproc);
      return nullptr;
    }
  }
  return dbproc;
}

// Two uppercase hex digits per byte after "0x". For example, the bytes 0A FF give "0x0AFF", and
// zero bytes give "0x".
std::string Hex(const BYTE* data, DBINT length) {
  std::string out = "0x";
  char b[3];
  for (DBINT i = 0; i < length; ++i) {
    std::snprintf(b, sizeof b, "%02X", data[i]);
    out += b;
  }
  return out;
}

std::string DateText(DBPROCESS* dbproc, int type, BYTE* data) {
  DBDATEREC2 parts{};
  if (dbanydatecrack(dbproc, &parts, type, data) == FAIL) return "?";
  char buffer[64];
  // datemonth is zero-based, hence the +1. Nanoseconds divided by 100 give the seven fraction
  // digits.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%07d", parts.dateyear, parts.datemonth + 1,
                parts.datedmonth, parts.datehour, parts.dateminute, parts.datesecond, parts.datensecond / 100);
  std::string text = buffer;
  // The first 10 characters, "YYYY-MM-DD", form a date. Everything from position 11 on is the
  // time.
  if (type == SYBMSDATE) return text.substr(0, 10);
  if (type == SYBMSTIME) return text.substr(11);
  if (type == SYBMSDATETIMEOFFSET) {
    const int offset = parts.datetzone;
    // The offset is in minutes. For example, -330 gives " -05:30".
    std::snprintf(buffer, sizeof buffer, " %c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    text += buffer;
  }
  return text;
}

}  // namespace

DbLibClient::DbLibClient(int port, const std::string& database, const std::string& user, const std::string& password,
                         const std::string& tdsVersion) {
  // Login messages are collected here, so a failure can quote them in the exception.
  std::vector<ServerMessage> loginMessages;
  gLoginMessages = &loginMessages;
  dbproc_ = Open(port, database, user, password, tdsVersion);
  gLoginMessages = nullptr;
  if (dbproc_ == nullptr) {
    std::string text = "login failed:";
    for (const auto& m : loginMessages) text += " [" + std::to_string(m.number) + "] " + m.text;
    throw std::runtime_error(text);
  }
  // Set after Open, so login messages never reach this client's vector. From here on, Sink finds
  // this object.
  dbsetuserdata(dbproc_, reinterpret_cast<BYTE*>(this));
  // Raises the server's text limit to the largest int, so long text and image values come back
  // whole.
  Run("SET TEXTSIZE 2147483647");
}

DbLibClient::~DbLibClient() {
  if (dbproc_ != nullptr) dbclose(dbproc_);
}

BatchResult DbLibClient::Run(const std::string& sql) {
  messages.clear();
  BatchResult result;
  // If dbcmd or dbsqlexec fails, no results are read. Messages are still sorted below.
  if (dbcmd(dbproc_, sql.c_str()) == FAIL || dbsqlexec(dbproc_) == FAIL) result.failed = true;
  if (!result.failed) {
    RETCODE rc;
    while ((rc = dbresults(dbproc_)) != NO_MORE_RESULTS) {
      // A failed statement marks the batch as failed, but later result sets are still read.
      if (rc == FAIL) {
        result.failed = true;
        continue;
      }
      int columns = dbnumcols(dbproc_);
      if (columns > 0) {
        ResultSet set;
        for (int c = 1; c <= columns; ++c) {
          set.columns.emplace_back(dbcolname(dbproc_, c));
          set.types.push_back(dbcoltype(dbproc_, c));
          const DBTYPEINFO* info = dbcoltypeinfo(dbproc_, c);
          set.precisions.push_back(info != nullptr ? info->precision : 0);
          set.scales.push_back(info != nullptr ? info->scale : 0);
        }
        while (dbnextrow(dbproc_) != NO_MORE_ROWS) {
          std::vector<std::optional<std::string>> row;
          for (int c = 1; c <= columns; ++c) {
            BYTE* data = dbdata(dbproc_, c);
            DBINT length = dbdatlen(dbproc_, c);
            int type = dbcoltype(dbproc_, c);
            // A column with no data and zero length is NULL. Char and binary columns skip this
            // test, but the next one still treats any missing data pointer as NULL.
            if (data == nullptr && length == 0 && type != SYBCHAR && type != SYBVARCHAR && type != SYBTEXT &&
                type != SYBBINARY && type != SYBVARBINARY && type != SYBIMAGE) {
              row.emplace_back(std::nullopt);
              continue;
            }
            if (data == nullptr) {
              row.emplace_back(std::nullopt);
              continue;
            }
            if (type == SYBBINARY || type == SYBVARBINARY || type == SYBIMAGE) {
              row.emplace_back(Hex(data, length));
            } else if (type == SYBDATETIME || type == SYBDATETIME4 || type == SYBMSDATE || type == SYBMSTIME ||
                       type == SYBMSDATETIME2 || type == SYBMSDATETIMEOFFSET) {
              row.emplace_back(DateText(dbproc_, type, data));
            } else if (type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT || type == kSqlVariant) {
              // db-lib cannot convert sql_variant; its data are the value's bytes (a text's in the
              // client's character set), as pymssql shows them too.
              row.emplace_back(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(length)));
            } else {
              // Four bytes per source byte plus 128 gives room for any text form. For example, an
              // 8-byte float gets 160 bytes. dbconvert returns a negative value on failure, which
              // becomes "?".
              std::vector<char> buffer(static_cast<size_t>(length) * 4 + 128);
              DBINT n = dbconvert(dbproc_, type, data, length, SYBCHAR, reinterpret_cast<BYTE*>(buffer.data()),
                                  static_cast<DBINT>(buffer.size()));
              row.emplace_back(n < 0 ? std::string("?") : std::string(buffer.data(), static_cast<size_t>(n)));
            }
          }
          set.rows.push_back(std::move(row));
        }
        result.sets.push_back(std::move(set));
      }
      // DBCOUNT is negative when a statement reports no count, so only reported counts are
      // collected.
      if (DBCOUNT(dbproc_) >= 0) result.rowCounts.push_back(DBCOUNT(dbproc_));
    }
  }
  for (const auto& m : messages) {
    (m.severity > 10 ? result.errors : result.infos).push_back(m);
  }
  return result;
}

// Returns "" when there is no set, no row, or the first value is NULL.
std::string DbLibClient::Scalar(const std::string& sql) {
  BatchResult r = Run(sql);
  if (r.sets.empty() || r.sets[0].rows.empty() || !r.sets[0].rows[0][0]) return "";
  return *r.sets[0].rows[0][0];
}

// A successful login closes at once and drops its informational messages. A failure that produced
// no message gets one with number -1, so the result is never empty on failure.
std::vector<ServerMessage> TryLogin(int port, const std::string& user, const std::string& password,
                                    const std::string& database, const std::string& tdsVersion) {
  std::vector<ServerMessage> messages;
  gLoginMessages = &messages;
  DBPROCESS* dbproc = Open(port, database, user, password, tdsVersion);
  gLoginMessages = nullptr;
  if (dbproc != nullptr) {
    dbclose(dbproc);
    messages.clear();
  } else if (messages.empty()) {
    messages.push_back({-1, 0, "login failed"});
  }
  return messages;
}

}  // namespace quarrow::test
