#include "db/MsSqlProvider.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sybdb.h>
#include <sybfront.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "db/DatabaseError.h"
#include "db/EStatementCancelled.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct ServerMessage {
  int number = 0;
  int severity = 0;
  std::string text;
  int state = 0;
  bool fromServer = false;  // a message of the server; otherwise db-lib's own (the connection, a time-out)
  int line = 0;             // the batch's line the server names
};

// Where a connection's messages go: errors decide a statement's outcome; notices (PRINT, severity
// 10 and below) are only passed on.
struct MessageSinks {
  std::vector<ServerMessage> errors;
  std::vector<std::string> notices;
};

// Messages of the connection being logged in, before it has a DBPROCESS to carry them.
thread_local std::vector<ServerMessage>* tLoginMessages = nullptr;
// Set while this thread cancels another thread's statement: what db-lib says meanwhile is that
// thread's to find out (its messages are its own), so it is not collected here.
thread_local bool tCancelling = false;

std::vector<ServerMessage>* MessageSink(DBPROCESS* dbproc) {
  if (tCancelling) return nullptr;
  if (dbproc != nullptr) {
    if (auto* sinks = reinterpret_cast<MessageSinks*>(dbgetuserdata(dbproc))) return &sinks->errors;
  }
  return tLoginMessages;
}

std::vector<std::string>* NoticeSink(DBPROCESS* dbproc) {
  if (tCancelling || dbproc == nullptr) return nullptr;
  auto* sinks = reinterpret_cast<MessageSinks*>(dbgetuserdata(dbproc));
  return sinks != nullptr ? &sinks->notices : nullptr;
}

int OnMessage(DBPROCESS* dbproc, DBINT number, int state, int severity, char* text, char*, char*, int line) {
  // Informational messages (database changed, language) are not errors.
  if (severity > 10) {
    if (auto* sink = MessageSink(dbproc)) {
      sink->push_back({static_cast<int>(number), severity, text ? text : "", state, true, line});
    }
  } else if (number != 5701 && number != 5703 && number != 5704) {
    // Database, language and character-set changes come with every logon; they are no news.
    if (auto* sink = NoticeSink(dbproc)) sink->push_back(text ? text : "");
  }
  return 0;
}

int OnError(DBPROCESS* dbproc, int severity, int dberr, int osError, char* text, char* systemText) {
  // "Check messages from the SQL Server" adds nothing to the server's own message.
  if (dberr != SYBESMSG) {
    if (auto* sink = MessageSink(dbproc)) {
      std::string message = text ? text : "";
      // db-lib's own words ("Adaptive Server connection timed out") do not say which limit it was.
      if (dberr == SYBETIME) message = "The server did not answer within the statement time-out";
      if (osError != 0 && systemText != nullptr && *systemText != '\0') message += " (" + std::string(systemText) + ")";
      sink->push_back({dberr, severity, message, 0, false, 0});
    }
  }
  return INT_CANCEL;
}

// A peer that vanished without closing (a server that lost power, a dropped route) is noticed
// after about two minutes of silence instead of never.
void KeepAlive(int socket) {
  if (socket < 0) return;
  int on = 1;
  setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int idle = 60, interval = 10, probes = 6;
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

void InitDbLib() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (dbinit() == FAIL) throw std::runtime_error("FreeTDS db-lib could not be initialised");
    dberrhandle(OnError);
    dbmsghandle(OnMessage);
  });
}

std::string Describe(const std::vector<ServerMessage>& messages, const std::string& fallback) {
  std::string text;
  const ServerMessage* previous = nullptr;
  for (const auto& m : messages) {
    // db-lib repeats its own message for every call made on a dead connection.
    if (previous != nullptr && previous->text == m.text && previous->number == m.number) continue;
    previous = &m;
    if (!text.empty()) text += "\n";
    // db-lib's own errors (a dead connection, a time-out) are the client's, not the server's.
    const char* speaker = m.fromServer ? "SQL Server error " : "FreeTDS error ";
    text += m.number > 0 ? speaker + std::to_string(m.number) + ": " + m.text : m.text;
  }
  return text.empty() ? fallback : text;
}

// The server names the cause first (2627 duplicate key) and then what it did about it (3621 the
// statement has been terminated): the first server message is the main one.
EDatabaseError DatabaseError(DBPROCESS* dbproc, const std::vector<ServerMessage>& messages,
                             const std::string& fallback) {
  TDatabaseErrorFacts facts;
  const ServerMessage* main = nullptr;
  for (const auto& m : messages) {
    facts.Severity = std::max(facts.Severity, m.severity);
    if (main == nullptr && m.fromServer) main = &m;
  }
  if (main != nullptr) {
    facts.Number = main->number;
    facts.State = main->state;
    facts.ServerMessage = main->text;
    facts.Line = main->line;
  } else if (!messages.empty()) {
    facts.ServerMessage = messages.front().text;
  }
  facts.ConnectionLost = dbproc == nullptr || DBDEAD(dbproc);
  return EDatabaseError(Describe(messages, fallback), std::move(facts));
}

TFieldType KindOf(int type, int size) {
  switch (type) {
    case SYBINT1: return TFieldType::Byte;
    case SYBINT2: return TFieldType::Smallint;
    case SYBINT4: return TFieldType::Integer;
    case SYBINT8: return TFieldType::Largeint;
    case SYBBIT: case SYBBITN: return TFieldType::Boolean;
    case SYBINTN: return size == 1 ? TFieldType::Byte : size == 2 ? TFieldType::Smallint : size == 8 ? TFieldType::Largeint : TFieldType::Integer;
    case SYBREAL: return TFieldType::Single;
    case SYBFLT8: case SYBFLTN: return TFieldType::Float;
    case SYBMONEY: case SYBMONEY4: case SYBMONEYN: return TFieldType::Currency;
    case SYBDECIMAL: case SYBNUMERIC: return TFieldType::FMTBcd;
    case SYBDATETIME: case SYBDATETIME4: case SYBDATETIMN: return TFieldType::DateTime;
    case SYBMSDATE: return TFieldType::Date;
    case SYBMSTIME: return TFieldType::Time;
    case SYBMSDATETIME2: return TFieldType::TimeStamp;
    case SYBMSDATETIMEOFFSET: return TFieldType::TimeStampOffset;
    case SYBCHAR: return TFieldType::FixedChar;
    case SYBVARCHAR: return TFieldType::WideString;
    case SYBTEXT: case SYBNTEXT: case 241: return TFieldType::WideMemo;
    case SYBBINARY: return TFieldType::Bytes;
    case SYBVARBINARY: return TFieldType::VarBytes;
    case SYBIMAGE: return TFieldType::Blob;
    case 36: return TFieldType::Guid;  // uniqueidentifier
    default: return TFieldType::WideString;
  }
}

// Lets another thread end the statement running on a connection. FreeTDS takes dbcancel from
// another thread while this connection's thread is blocked in db-lib waiting for the server's
// answer: it hands the attention to the waiting thread, which sends it and reads the server's
// answer. At any other moment a second thread must not touch the connection: a cancel while this
// thread sends trips FreeTDS's own assertions, and one while it is between two reads can leave it
// waiting for an answer the other thread already took. So the request is kept, and the
// connection's own thread cancels when it next calls db-lib for the statement; only a call that
// has waited a while (and so is blocked on the server) is cancelled from the other thread.
class TCancelGate {
 public:
  explicit TCancelGate(DBPROCESS* dbproc) : dbproc_(dbproc) {}

  // The connection's own thread, as a statement (or bulk copy) starts and once it has ended. A
  // cursor of an earlier statement may end after the next one started: it ends only its own.
  uint64_t StatementStarted() {
    std::lock_guard lock(mutex_);
    active_ = true;
    cancelled_ = false;
    return ++statement_;
  }
  // Answers whether `statement` was still the latest one: only then are its results still the
  // connection's to drop.
  bool StatementEnded(uint64_t statement) {
    std::lock_guard lock(mutex_);
    if (statement != statement_) return false;
    active_ = false;
    cancelled_ = false;
    return true;
  }

  // Any thread. May take up to kSettle while a call that has just begun settles into its wait.
  void Cancel() {
    std::unique_lock lock(mutex_);
    if (!active_ || cancelled_) return;
    cancelled_ = true;
    const uint64_t statement = statement_;
    while (waiting_) {
      const auto now = std::chrono::steady_clock::now();
      const auto settled = waitingSince_ + kSettle;
      if (now >= settled) {
        tCancelling = true;
        dbcancel(dbproc_);
        tCancelling = false;
        return;
      }
      lock.unlock();
      std::this_thread::sleep_for(settled - now);
      lock.lock();
      // Meanwhile the connection's thread may have taken the request itself.
      if (!cancelled_ || statement != statement_) return;
    }
  }

  // The connection's own thread: runs a db-lib call that may wait for the server. Raises
  // EStatementCancelled instead of the call's own outcome when the statement was cancelled
  // before or while it ran. `othersMayCancel` false: the call works on the statement's data
  // between short reads (the next row, the next row sent), so a cancel waits until it returns.
  template <typename Call>
  auto Wait(Call&& call, bool othersMayCancel = true) {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) {
        Drain();
        throw EStatementCancelled();
      }
      waiting_ = othersMayCancel;
      waitingSince_ = std::chrono::steady_clock::now();
    }
    auto result = call();
    // A cancel in progress on another thread finishes before this thread goes on.
    std::lock_guard lock(mutex_);
    waiting_ = false;
    if (cancelled_) {
      Drain();
      throw EStatementCancelled();
    }
    return result;
  }

 private:
  // The rest of the cancelled statement's answer is read and dropped; the connection is ready for
  // the next statement.
  void Drain() {
    active_ = false;
    cancelled_ = false;
    dbcancel(dbproc_);
  }

  // How long a db-lib call runs before it is taken to be blocked on the server; a statement that
  // ends sooner takes its cancel on its own thread.
  static constexpr std::chrono::milliseconds kSettle{100};

  DBPROCESS* dbproc_;
  std::mutex mutex_;
  bool active_ = false;     // a statement runs (its results may still be read)
  bool waiting_ = false;    // the connection's thread is in a db-lib call for it
  std::chrono::steady_clock::time_point waitingSince_;
  bool cancelled_ = false;  // another thread cancelled it
  uint64_t statement_ = 0;  // the latest statement started
};

// A cursor or bulk copy may be kept after its connection closed (a result grid left open at
// log-off). Closing the session cuts such users off: they then raise "Connection is not opened"
// instead of reaching a closed db-lib process or the session's gate.
class TSessionUser {
 public:
  virtual void Detach() = 0;

 protected:
  ~TSessionUser() = default;
};

class TSessionUsers {
 public:
  void Add(TSessionUser* user) { users_.push_back(user); }
  void Remove(TSessionUser* user) { std::erase(users_, user); }
  void DetachAll() {
    for (TSessionUser* user : std::exchange(users_, {})) user->Detach();
  }

 private:
  std::vector<TSessionUser*> users_;
};

[[noreturn]] void ThrowDetached() { throw std::runtime_error("Connection is not opened"); }

class MsSqlCursor : public ProviderCursor, private TSessionUser {
 public:
  MsSqlCursor(DBPROCESS* dbproc, std::vector<ServerMessage>& messages, TCancelGate& gate, TSessionUsers& users,
              uint64_t statement, int64_t& statementRows)
      : dbproc_(dbproc), messages_(messages), gate_(gate), users_(&users), statement_(statement),
        statementRows_(statementRows) {
    ReadColumns();
    users_->Add(this);
  }

  // A later statement already dropped this one's results: its own must stay.
  ~MsSqlCursor() override {
    if (users_ == nullptr) return;
    users_->Remove(this);
    if (gate_.StatementEnded(statement_)) dbcanquery(dbproc_);
  }

  const std::vector<TFieldInfo>& Fields() const override { return fields_; }

  // The result of a statement run in another form than the caller wrote it describes itself as
  // the written one would.
  void ShowFields(std::vector<TFieldInfo> fields) { fields_ = std::move(fields); }

  bool NextResult() override {
    if (users_ == nullptr) ThrowDetached();
    if (!done_ || !furtherResult_) return false;
    furtherResult_ = false;
    done_ = false;
    ReadColumns();
    return true;
  }

  bool Next() override {
    if (users_ == nullptr) ThrowDetached();
    if (done_) return false;
    STATUS status;
    try {
      status = gate_.Wait([this] { return dbnextrow(dbproc_); }, false);
      if (status == NO_MORE_ROWS) {
        // An error while the rows came (a conversion in row 5, say) ends the result: report it.
        // Statements after it that change rows add their counts; a further result set waits for
        // NextResult.
        gate_.Wait([this] {
          RETCODE rc;
          while ((rc = dbresults(dbproc_)) != NO_MORE_RESULTS && rc != FAIL) {
            if (dbnumcols(dbproc_) > 0) {
              if (messages_.empty()) {
                furtherResult_ = true;
                break;
              }
              dbcanquery(dbproc_);
            } else if (DBCOUNT(dbproc_) >= 0) {
              statementRows_ = std::max<int64_t>(statementRows_, 0) + DBCOUNT(dbproc_);
            }
          }
          return rc;
        });
      }
    } catch (const EStatementCancelled&) {
      done_ = true;
      furtherResult_ = false;
      messages_.clear();
      throw;
    }
    if (status == NO_MORE_ROWS || status == FAIL) {
      done_ = true;
      if (!furtherResult_) gate_.StatementEnded(statement_);
      if (status == FAIL || !messages_.empty()) {
        furtherResult_ = false;
        EDatabaseError error = DatabaseError(dbproc_, messages_, "reading the result failed");
        messages_.clear();
        dbcancel(dbproc_);
        throw error;
      }
      return false;
    }
    for (int c = 1; c <= static_cast<int>(fields_.size()); ++c) Load(c);
    return true;
  }

  bool IsNull(int column) const override { return nulls_[static_cast<size_t>(column)]; }
  std::string_view Text(int column) const override { return values_[static_cast<size_t>(column)]; }

 private:
  void Detach() override { users_ = nullptr; }

  void ReadColumns() {
    fields_.clear();
    int count = dbnumcols(dbproc_);
    values_.assign(static_cast<size_t>(count), std::string());
    nulls_.assign(static_cast<size_t>(count), false);
    for (int c = 1; c <= count; ++c) {
      TFieldInfo field;
      field.name = dbcolname(dbproc_, c);
      int type = dbcoltype(dbproc_, c);
      DBTYPEINFO* info = dbcoltypeinfo(dbproc_, c);
      field.type = KindOf(type, dbcollen(dbproc_, c));
      field.dbTypeName = dbprtype(type);
      field.size = dbcollen(dbproc_, c);
      if (info != nullptr) {
        field.precision = info->precision;
        field.scale = info->scale;
      }
      fields_.push_back(std::move(field));
    }
  }

  void Load(int c) {
    size_t i = static_cast<size_t>(c - 1);
    BYTE* data = dbdata(dbproc_, c);
    DBINT length = dbdatlen(dbproc_, c);
    int type = dbcoltype(dbproc_, c);
    std::string& out = values_[i];
    out.clear();
    nulls_[i] = data == nullptr;
    if (data == nullptr) return;
    switch (type) {
      case SYBCHAR: case SYBVARCHAR: case SYBTEXT: case SYBNTEXT: case SYBBINARY: case SYBVARBINARY: case SYBIMAGE:
      case 241:  // xml
        out.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return;
      case SYBBIT: case SYBBITN:
        out = *data != 0 ? "True" : "False";
        return;
      case SYBFLT8: case SYBFLTN: case SYBREAL: {
        double value = 0;
        if (type == SYBREAL || length == 4) {
          float f;
          std::memcpy(&f, data, 4);
          char buffer[64];
          auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
          out.assign(buffer, ec == std::errc() ? end : buffer);
          return;
        }
        std::memcpy(&value, data, 8);
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.assign(buffer, ec == std::errc() ? end : buffer);
        return;
      }
      case SYBDATETIME: case SYBDATETIME4: case SYBDATETIMN: case SYBMSDATE: case SYBMSTIME: case SYBMSDATETIME2:
      case SYBMSDATETIMEOFFSET: {
        DBDATEREC2 d{};
        if (dbanydatecrack(dbproc_, &d, type, data) == FAIL) break;
        char buffer[80];
        int fraction = d.datensecond / 100;  // 100-ns units
        if (type == SYBMSDATE) {
          std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.dateyear, d.datemonth + 1, d.datedmonth);
        } else if (type == SYBMSTIME) {
          std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%07d", d.datehour, d.dateminute, d.datesecond, fraction);
        } else {
          std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%07d", d.dateyear, d.datemonth + 1,
                        d.datedmonth, d.datehour, d.dateminute, d.datesecond, fraction);
        }
        out = buffer;
        if (type == SYBMSDATETIMEOFFSET) {
          int offset = d.datetzone;
          char zone[16];
          std::snprintf(zone, sizeof zone, " %c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
          out += zone;
        }
        return;
      }
      default:
        break;
    }
    char buffer[512];
    DBINT n = dbconvert(dbproc_, type, data, length, SYBCHAR, reinterpret_cast<BYTE*>(buffer), sizeof buffer);
    out.assign(buffer, static_cast<size_t>(n < 0 ? 0 : n));
  }

  DBPROCESS* dbproc_;
  std::vector<ServerMessage>& messages_;
  TCancelGate& gate_;
  TSessionUsers* users_;  // null once the session closed
  const uint64_t statement_;
  int64_t& statementRows_;
  std::vector<TFieldInfo> fields_;
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  bool done_ = false;
  bool furtherResult_ = false;  // the batch's next result set is ready for NextResult
};

size_t Utf16UnitCount(const std::string& utf8) {
  size_t units = 0;
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

// db-lib's bcp API. Texts go to the server as UTF-16 (db-lib would copy UTF-8 bytes into
// N-columns unconverted); a zero length means NULL, so empty values cannot be sent this way.
// Numbers, doubles and datetimes are bound in place from fixed slots, one per column. Bytes are
// read from the caller's memory, since db-lib copies each row anyway; texts and marked values are
// built in a buffer of their column.
class MsSqlBulkCopy : public ProviderBulkCopy, private TSessionUser {
 public:
  MsSqlBulkCopy(DBPROCESS* dbproc, std::vector<ServerMessage>& messages, TCancelGate& gate, TSessionUsers& users,
                const std::string& table, const std::vector<Column>& columns, const Options& options)
      : dbproc_(dbproc), messages_(messages), gate_(gate), kinds_(columns), buffers_(columns.size()),
        slots_(columns.size()) {
    messages_.clear();
    statement_ = gate_.StatementStarted();
    if (bcp_init(dbproc_, table.c_str(), nullptr, nullptr, DB_IN) == FAIL) Throw("bulk copy into " + table + " failed");
    active_ = true;
    if (!options.hints.empty()) {
      std::string hints = options.hints;
      if (bcp_options(dbproc_, BCPHINTS, reinterpret_cast<BYTE*>(hints.data()), static_cast<int>(hints.size())) == FAIL) {
        Throw("bulk copy into " + table + ": the hints " + hints + " were refused");
      }
    }
    if (options.keepIdentity && bcp_control(dbproc_, BCPKEEPIDENTITY, 1) == FAIL) {
      Throw("bulk copy into " + table + ": identity values cannot be kept");
    }
    for (size_t i = 0; i < kinds_.size(); ++i) {
      int column = static_cast<int>(i) + 1;
      Slot& slot = slots_[i];
      RETCODE rc;
      switch (kinds_[i]) {
        case Column::Integer:
          rc = bcp_bind(dbproc_, reinterpret_cast<BYTE*>(&slot.integer), 0, -1, nullptr, 0, SYBINT8, column);
          break;
        case Column::Float:
          rc = bcp_bind(dbproc_, reinterpret_cast<BYTE*>(&slot.number), 0, -1, nullptr, 0, SYBFLT8, column);
          break;
        case Column::Real:
          rc = bcp_bind(dbproc_, reinterpret_cast<BYTE*>(&slot.real), 0, -1, nullptr, 0, SYBREAL, column);
          break;
        case Column::DateTime:
          rc = bcp_bind(dbproc_, reinterpret_cast<BYTE*>(&slot.datetime), 0, -1, nullptr, 0, SYBDATETIME, column);
          break;
        case Column::Bytes: rc = bcp_bind(dbproc_, nullptr, 0, 0, nullptr, 0, SYBBINARY, column); break;
        default: rc = bcp_bind(dbproc_, nullptr, 0, 0, nullptr, 0, SYBCHAR, column);
      }
      if (rc == FAIL) Throw("bulk copy into " + table + ": column " + std::to_string(column) + " cannot be bound");
    }
    users_ = &users;
    users_->Add(this);
  }
  ~MsSqlBulkCopy() override {
    if (users_ == nullptr) return;
    users_->Remove(this);
    gate_.StatementEnded(statement_);
    if (active_) bcp_done(dbproc_);
  }

  // After a NULL the column's length is 0; a fixed-size value takes its full width again.
  void SetInteger(int column, int64_t value) override {
    Live();
    slots_[static_cast<size_t>(column)].integer = value;
    bcp_collen(dbproc_, static_cast<DBINT>(sizeof(int64_t)), column + 1);
  }
  void SetFloat(int column, double value) override {
    Live();
    Slot& slot = slots_[static_cast<size_t>(column)];
    if (kinds_[static_cast<size_t>(column)] == Column::Real) {
      slot.real = static_cast<float>(value);
      bcp_collen(dbproc_, static_cast<DBINT>(sizeof(float)), column + 1);
    } else {
      slot.number = value;
      bcp_collen(dbproc_, static_cast<DBINT>(sizeof(double)), column + 1);
    }
  }
  void SetDateTime(int column, int32_t days, int32_t ticks) override {
    Live();
    DBDATETIME& datetime = slots_[static_cast<size_t>(column)].datetime;
    datetime.dtdays = days;
    datetime.dttime = ticks;
    bcp_collen(dbproc_, static_cast<DBINT>(sizeof(DBDATETIME)), column + 1);
  }
  void SetText(int column, std::string_view utf8) override {
    std::string& buffer = buffers_[static_cast<size_t>(column)];
    buffer.clear();
    AppendEncodedText(buffer, utf8, TextEncoding::Utf16LE);
    Point(column, buffer);
  }
  void SetBytes(int column, std::string_view bytes) override { Point(column, bytes); }
  void SetMarked(int column, char marker, std::string_view value) override {
    std::string& buffer = buffers_[static_cast<size_t>(column)];
    buffer.clear();
    if (kinds_[static_cast<size_t>(column)] == Column::Text) {
      AppendEncodedText(buffer, std::string_view(&marker, 1), TextEncoding::Utf16LE);
      AppendEncodedText(buffer, value, TextEncoding::Utf16LE);
    } else {
      buffer.reserve(value.size() + 1);
      buffer.push_back(marker);
      buffer.append(value);
    }
    Point(column, buffer);
  }
  void SetNull(int column) override {
    Live();
    bcp_collen(dbproc_, 0, column + 1);
  }
  void Send() override {
    Live();
    if (Wait([this] { return bcp_sendrow(dbproc_); }, false) == FAIL) Throw("the bulk copy refused a row");
  }
  int64_t Done() override {
    Live();
    active_ = false;
    // bcp_done sends the last rows before it waits for the answer, so a cancel waits for it.
    DBINT rows = Wait([this] { return bcp_done(dbproc_); }, false);
    gate_.StatementEnded(statement_);
    if (rows < 0 || !messages_.empty()) Throw("the bulk copy failed");
    return rows;
  }

 private:
  void Detach() override { users_ = nullptr; }
  void Live() const {
    if (users_ == nullptr) [[unlikely]] ThrowDetached();
  }
  // db-lib reads the value during bcp_sendrow, into its own row, and never writes to it.
  void Point(int column, std::string_view value) {
    Live();
    bcp_colptr(dbproc_, reinterpret_cast<BYTE*>(const_cast<char*>(value.data())), column + 1);
    bcp_collen(dbproc_, static_cast<DBINT>(value.size()), column + 1);
  }
  [[noreturn]] void Throw(const std::string& fallback) {
    EDatabaseError error = DatabaseError(dbproc_, messages_, fallback);
    messages_.clear();
    if (active_) {
      active_ = false;
      bcp_done(dbproc_);
    }
    throw error;
  }
  // A cancelled copy is over: what db-lib said about it is dropped with it.
  template <typename Call>
  auto Wait(Call&& call, bool othersMayCancel = true) -> decltype(call()) {
    try {
      return gate_.Wait(std::forward<Call>(call), othersMayCancel);
    } catch (const EStatementCancelled&) {
      messages_.clear();
      active_ = false;
      throw;
    }
  }

  DBPROCESS* dbproc_;
  std::vector<ServerMessage>& messages_;
  TCancelGate& gate_;
  TSessionUsers* users_ = nullptr;  // set once bound; null again once the session closed
  uint64_t statement_ = 0;
  std::vector<Column> kinds_;
  std::vector<std::string> buffers_;  // per column: the texts and marked values built here
  struct Slot {
    int64_t integer = 0;
    double number = 0;
    float real = 0;
    DBDATETIME datetime{};
  };
  std::vector<Slot> slots_;  // never resized once bound: db-lib keeps their addresses
  bool active_ = false;
};

class MsSqlSession : public ProviderSession {
 public:
  explicit MsSqlSession(DBPROCESS* dbproc) : dbproc_(dbproc), gate_(dbproc) {
    dbsetuserdata(dbproc_, reinterpret_cast<BYTE*>(&sinks_));
  }
  ~MsSqlSession() override {
    users_.DetachAll();
    dbclose(dbproc_);
  }

  // Reads long N-texts of a lone SELECT's result through ntext (see DescribeLongTexts): for
  // connections that show whatever a user's query returns. It costs each SELECT a round trip
  // more, so the load's own statements, whose results are known, go without.
  void SetWholeLongTexts(bool whole) { wholeLongTexts_ = whole; }

  std::unique_ptr<ProviderCursor> Execute(const std::string& sql, const std::vector<TParam>& params) override {
    std::optional<TLoneSelect> query;
    if (wholeLongTexts_) query = LoneSelect(sql);
    if (query) {
      if (std::optional<LongTextRead> read = DescribeLongTexts(*query, params)) {
        try {
          std::unique_ptr<MsSqlCursor> cursor = Run(read->statement, params);
          if (cursor) cursor->ShowFields(std::move(read->fields));
          return cursor;
        } catch (const EStatementCancelled&) {
          throw;
        } catch (const EDatabaseError&) {
          if (DBDEAD(dbproc_)) throw;
          // The query did not take the other form (its ORDER BY names a column it does not
          // return, say): being a lone SELECT, it runs again as written, and its own error, if
          // any, is the one reported.
        }
      }
    }
    return Run(sql, params);
  }

  void Cancel() override { gate_.Cancel(); }

 private:
  std::unique_ptr<MsSqlCursor> Run(const std::string& sql, const std::vector<TParam>& params) {
    messages_.clear();
    statementRows_ = -1;
    dbcancel(dbproc_);  // a cursor left open would block the next command
    // A statement cancelled before it was sent leaves its text in db-lib's command buffer, where
    // dbcmd would append this one to it.
    dbfreebuf(dbproc_);
    statement_ = gate_.StatementStarted();
    try {
      bool ok;
      if (params.empty()) {
        // Sent and answered in two steps: only while the answer is awaited may another thread
        // cancel (see TCancelGate).
        ok = dbcmd(dbproc_, sql.c_str()) != FAIL && gate_.Wait([this] { return dbsqlsend(dbproc_); }, false) != FAIL &&
             gate_.Wait([this] { return dbsqlok(dbproc_); }) != FAIL;
      } else {
        ok = SendExecuteSql(sql, params) && gate_.Wait([this] { return dbsqlok(dbproc_); }) != FAIL;
      }
      if (!ok) Throw("the statement failed");
      std::unique_ptr<MsSqlCursor> cursor = Results();
      if (!cursor) gate_.StatementEnded(statement_);
      return cursor;
    } catch (const EStatementCancelled&) {
      messages_.clear();
      throw;
    } catch (...) {
      gate_.StatementEnded(statement_);
      throw;
    }
  }

  // FreeTDS 1.3 converts a long N-value (nvarchar(max), sent in chunks) from UTF-16 in slices of
  // a 4 KB buffer, and a slice never reaches past the end of a chunk. When a chunk's last slice
  // holds only the first half of a character (a surrogate pair cut by the chunk's end; the server
  // chooses chunk lengths freely) and nothing else, FreeTDS gives up on the whole value with its
  // error 2401 and drops the connection, even while the rows are discarded. An ntext value comes
  // in one piece, which it converts correctly; the same text, so such columns are read through
  // CAST(... AS ntext). The statement is described first (SET FMTONLY: nothing runs, no row is
  // sent) to learn whether it has such columns and their names.
  struct LongTextRead {
    std::string statement;
    std::vector<TFieldInfo> fields;  // as the query written describes its result
  };

  // After a description that failed part way; a server that knows no FMTONLY refuses this too,
  // and then the statement simply runs as written.
  void FmtOnlyOff() {
    try {
      Run("SET FMTONLY OFF", {});
    } catch (const EDatabaseError&) {
      if (DBDEAD(dbproc_)) throw;
    }
  }

  std::optional<LongTextRead> DescribeLongTexts(const TLoneSelect& query, const std::vector<TParam>& params) {
    const int64_t rowsAffected = rowsAffected_;
    std::vector<TFieldInfo> fields;
    bool oneResult = false;
    try {
      if (std::unique_ptr<MsSqlCursor> cursor = Run("SET FMTONLY ON\n" + query.text + "\nSET FMTONLY OFF", params)) {
        fields = cursor->Fields();
        while (cursor->Next()) {
        }
        oneResult = !cursor->NextResult();
        do {
          while (cursor->Next()) {
          }
        } while (cursor->NextResult());
      }
    } catch (const EStatementCancelled&) {
      // The batch may have stopped between the two SETs.
      FmtOnlyOff();
      throw;
    } catch (const EDatabaseError&) {
      if (DBDEAD(dbproc_)) throw;
      FmtOnlyOff();
      oneResult = false;
    }
    rowsAffected_ = rowsAffected;
    if (!oneResult) return std::nullopt;
    std::string list;
    bool longText = false;
    for (const TFieldInfo& field : fields) {
      // A column without a name cannot be taken from a derived table.
      if (field.name.empty()) return std::nullopt;
      if (!list.empty()) list += ", ";
      const std::string name = "[" + ReplaceAll(field.name, "]", "]]") + "]";
      // db-lib shows nvarchar(max) and varchar(max) alike, as char of the largest length.
      if (field.type == TFieldType::FixedChar && field.size == std::numeric_limits<int32_t>::max()) {
        list += "CAST(q." + name + " AS ntext) AS " + name;
        longText = true;
      } else {
        list += "q." + name;
      }
    }
    if (!longText) return std::nullopt;
    // The order of the rows is the outer query's to keep: the columns the ORDER BY names are
    // the derived table's.
    std::string statement = "SELECT " + list + " FROM (\n" + query.rows + "\n) AS q";
    if (!query.orderBy.empty()) statement += "\nORDER BY " + query.orderBy;
    return LongTextRead{std::move(statement), std::move(fields)};
  }

 public:
  int64_t RowsAffected() const override { return rowsAffected_; }
  int64_t StatementRowsAffected() const override { return statementRows_; }
  std::vector<std::string> TakeNotices() override { return std::exchange(sinks_.notices, {}); }

  void SetQueryTimeout(int seconds) override {
    // Per connection: dbsettime would change every connection of the process.
    if (seconds > 0) {
      dbsetopt(dbproc_, DBSETTIME, std::to_string(seconds).c_str(), 0);
    } else {
      dbclropt(dbproc_, DBSETTIME, nullptr);
    }
  }

  std::vector<std::string> SplitScript(const std::string& script) const override { return SplitGoBatches(script); }

  void Begin() override {
    Execute("BEGIN TRANSACTION", {});
    inTransaction_ = true;
  }
  void Commit() override {
    Execute("COMMIT TRANSACTION", {});
    inTransaction_ = false;
  }
  void Rollback() override {
    if (!inTransaction_) return;
    inTransaction_ = false;
    Execute("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION", {});
  }
  bool InTransaction() const override { return inTransaction_; }
  bool TransactionSurvived() override {
    if (!inTransaction_) return false;
    auto cursor = Execute("select @@TRANCOUNT", {});
    bool open = cursor && cursor->Next() && cursor->Text(0) != "0";
    if (cursor) while (cursor->Next()) {}
    if (!open) inTransaction_ = false;
    return open;
  }

  std::unique_ptr<ProviderBulkCopy> BeginBulkCopy(const std::string& table,
                                                  const std::vector<ProviderBulkCopy::Column>& columns,
                                                  const ProviderBulkCopy::Options& options) override {
    dbcancel(dbproc_);
    return std::make_unique<MsSqlBulkCopy>(dbproc_, messages_, gate_, users_, table, columns, options);
  }

  std::string ServerVersion() override {
    auto cursor = Execute("select @@version", {});
    if (cursor && cursor->Next()) return std::string(cursor->Text(0));
    return {};
  }

 private:
  [[noreturn]] void Throw(const std::string& fallback) {
    EDatabaseError error = DatabaseError(dbproc_, messages_, fallback);
    messages_.clear();
    dbcancel(dbproc_);
    throw error;
  }

  // Walks the results to the first result set (returned as a cursor) or to the end.
  std::unique_ptr<MsSqlCursor> Results() {
    RETCODE rc;
    while ((rc = gate_.Wait([this] { return dbresults(dbproc_); })) != NO_MORE_RESULTS) {
      if (rc == FAIL) Throw("the statement failed");
      if (DBCOUNT(dbproc_) >= 0) {
        rowsAffected_ = DBCOUNT(dbproc_);
        statementRows_ = std::max<int64_t>(statementRows_, 0) + rowsAffected_;
      }
      if (!messages_.empty()) Throw("the statement failed");
      if (dbnumcols(dbproc_) > 0) return std::make_unique<MsSqlCursor>(dbproc_, messages_, gate_, users_, statement_, statementRows_);
    }
    if (!messages_.empty()) Throw("the statement failed");
    return nullptr;
  }

  // How a parameter is declared and sent; a run of rows usually repeats the same shape, so the
  // statement text and the declarations are built again only when the shape changes.
  enum class Shape : uint8_t { EmptyText, EmptyBytes, Null, Integer, Float, Bytes, LongBytes, Text, LongText };

  static Shape ShapeOf(const TParamValue& v) {
    switch (v.kind) {
      case TParamValue::Kind::Null: return Shape::Null;
      case TParamValue::Kind::Integer: return Shape::Integer;
      case TParamValue::Kind::Float: return Shape::Float;
      case TParamValue::Kind::Bytes:
        if (v.text.empty()) return Shape::EmptyBytes;
        return v.text.size() > 8000 ? Shape::LongBytes : Shape::Bytes;
      default:
        if (v.text.empty()) return Shape::EmptyText;
        // A UTF-8 text has no more UTF-16 units than bytes: only long texts need counting.
        return v.text.size() > 4000 && Utf16UnitCount(v.text) > 4000 ? Shape::LongText : Shape::Text;
    }
  }

  void PrepareRpcTexts(const std::string& sql, const std::vector<TParam>& params) {
    bool same = rpc_.sql == sql && rpc_.shapes.size() == params.size();
    shapes_.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      shapes_[i] = ShapeOf(params[i].value);
      same = same && shapes_[i] == rpc_.shapes[i];
    }
    if (same) return;
    // db-lib sends a zero-length value as NULL, so empty texts and bytes go into the statement as
    // the literals N'' and 0x.
    std::vector<std::pair<std::string, std::string>> emptyValues;
    std::string declarations;
    rpc_.names.clear();
    for (size_t i = 0; i < params.size(); ++i) {
      const TParam& p = params[i];
      rpc_.names.push_back("@" + p.name);
      const char* type = nullptr;
      switch (shapes_[i]) {
        case Shape::EmptyText: emptyValues.emplace_back(p.name, "N''"); continue;
        case Shape::EmptyBytes: emptyValues.emplace_back(p.name, "0x"); continue;
        case Shape::Integer: type = "bigint"; break;
        case Shape::Float: type = "float"; break;
        case Shape::Bytes: type = "varbinary(8000)"; break;
        case Shape::LongBytes: type = "varbinary(max)"; break;
        case Shape::LongText: type = "nvarchar(max)"; break;
        default: type = "nvarchar(4000)";
      }
      if (!declarations.empty()) declarations += ",";
      declarations += rpc_.names.back() + " " + type;
    }
    rpc_.statement = ColonParamsToAt(sql, emptyValues);
    rpc_.declarations = std::move(declarations);
    rpc_.sql = sql;
    rpc_.shapes = shapes_;
  }

  bool SendExecuteSql(const std::string& sql, const std::vector<TParam>& params) {
    PrepareRpcTexts(sql, params);
    if (dbrpcinit(dbproc_, const_cast<char*>("sp_executesql"), 0) == FAIL) return false;
    // Character parameters go as SYBVARCHAR, which FreeTDS sends as nvarchar in UTF-16, up to
    // 4,000 characters; a longer one it sends as text in the server's code page, which
    // sp_executesql refuses for the statement and its declarations (error 214) and which would
    // lose characters of a value: those go as ntext. db-lib keeps pointers to the values until the
    // call is sent; the parameters outlive it.
    auto unicodeType = [](size_t bytes) { return bytes > 4000 ? SYBNTEXT : SYBVARCHAR; };
    auto text = [&](const char* name, const std::string& value) {
      return dbrpcparam(dbproc_, const_cast<char*>(name), 0, unicodeType(value.size()), -1,
                        static_cast<DBINT>(value.size()), reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))) !=
             FAIL;
    };
    if (!text("@stmt", rpc_.statement) || !text("@params", rpc_.declarations)) return false;
    for (size_t i = 0; i < params.size(); ++i) {
      const TParamValue& v = params[i].value;
      char* name = const_cast<char*>(rpc_.names[i].c_str());
      BYTE* data = reinterpret_cast<BYTE*>(const_cast<char*>(v.text.data()));
      DBINT size = static_cast<DBINT>(v.text.size());
      RETCODE rc = SUCCEED;
      switch (shapes_[i]) {
        case Shape::EmptyText:
        case Shape::EmptyBytes: continue;
        case Shape::Null: rc = dbrpcparam(dbproc_, name, 0, SYBVARCHAR, -1, 0, nullptr); break;
        case Shape::Integer:
          rc = dbrpcparam(dbproc_, name, 0, SYBINT8, -1, -1,
                          reinterpret_cast<BYTE*>(const_cast<int64_t*>(&v.integer)));
          break;
        case Shape::Float:
          rc = dbrpcparam(dbproc_, name, 0, SYBFLT8, -1, -1, reinterpret_cast<BYTE*>(const_cast<double*>(&v.number)));
          break;
        // Beyond 8000 bytes varbinary would be cut; image carries any length.
        case Shape::Bytes: rc = dbrpcparam(dbproc_, name, 0, SYBVARBINARY, -1, size, data); break;
        case Shape::LongBytes: rc = dbrpcparam(dbproc_, name, 0, SYBIMAGE, -1, size, data); break;
        default: rc = dbrpcparam(dbproc_, name, 0, unicodeType(v.text.size()), -1, size, data);
      }
      if (rc == FAIL) return false;
    }
    return dbrpcsend(dbproc_) != FAIL;
  }

  struct RpcTexts {
    std::string sql;
    std::vector<Shape> shapes;
    std::string statement;
    std::string declarations;
    std::vector<std::string> names;
  };
  RpcTexts rpc_;
  std::vector<Shape> shapes_;

  DBPROCESS* dbproc_;
  TCancelGate gate_;
  TSessionUsers users_;
  uint64_t statement_ = 0;  // the gate's number of the statement this session runs
  MessageSinks sinks_;
  std::vector<ServerMessage>& messages_ = sinks_.errors;
  int64_t rowsAffected_ = 0;
  int64_t statementRows_ = -1;  // summed over the statements of the batch run last
  bool inTransaction_ = false;
  bool wholeLongTexts_ = false;
};

}  // namespace

std::vector<std::string> SplitGoBatches(const std::string& script) {
  // Each batch is the script's own text between GO lines, line breaks as written: a text literal
  // keeps its carriage returns.
  std::vector<std::string> batches;
  size_t batchStart = 0;
  size_t lineStart = 0;
  auto endBatch = [&](size_t end) {
    std::string batch = script.substr(batchStart, end - batchStart);
    if (!Trim(batch).empty()) batches.push_back(std::move(batch));
  };
  while (lineStart < script.size()) {
    size_t lineEnd = script.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = script.size();
    size_t next = lineEnd;
    if (next < script.size()) next += script.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    if (SameText(Trim(std::string_view(script).substr(lineStart, lineEnd - lineStart)), "GO")) {
      endBatch(lineStart);
      batchStart = next;
    }
    lineStart = next;
  }
  endBatch(script.size());
  return batches;
}

std::string ColonParamsToAt(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& inlined) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  const size_t n = sql.size();
  auto copyUntil = [&](char close) {
    out += sql[i++];
    while (i < n) {
      out += sql[i];
      if (sql[i++] == close) {
        if (i < n && sql[i] == close && close != ']') {
          out += sql[i++];
          continue;
        }
        return;
      }
    }
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      copyUntil(c);
    } else if (c == '[') {
      copyUntil(']');
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') out += sql[i++];
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == ':' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
               (i == 0 || sql[i - 1] != ':')) {
      size_t end = i + 1;
      while (end < n && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
      std::string name = sql.substr(i + 1, end - i - 1);
      const std::string* literal = nullptr;
      for (const auto& [param, text] : inlined) {
        if (literal == nullptr && SameText(param, name)) literal = &text;
      }
      out += literal != nullptr ? *literal : "@" + name;
      i = end;
    } else {
      out += sql[i++];
    }
  }
  return out;
}

std::optional<TLoneSelect> LoneSelect(const std::string& sql) {
  // Words that begin a statement of their own; INTO makes a SELECT one that writes.
  static const std::vector<std::string_view> kOtherStatements = {
      "ALTER", "BACKUP", "BEGIN", "BREAK", "BULK", "CHECKPOINT", "CLOSE", "COMMIT", "CONTINUE", "CREATE", "DBCC",
      "DEALLOCATE", "DECLARE", "DELETE", "DENY", "DROP", "EXEC", "EXECUTE", "GOTO", "GRANT", "IF", "INSERT", "INTO",
      "KILL", "MERGE", "OPEN", "PRINT", "RAISERROR", "READTEXT", "RECONFIGURE", "RESTORE", "RETURN", "REVOKE",
      "ROLLBACK", "SAVE", "SET", "SHUTDOWN", "THROW", "TRUNCATE", "UPDATE", "UPDATETEXT", "USE", "WAITFOR", "WHILE",
      "WRITETEXT"};
  const size_t n = sql.size();
  size_t i = 0;
  int depth = 0;
  size_t semicolon = std::string::npos;
  std::string previous;  // the last word outside parentheses
  size_t previousStart = 0;
  bool first = true;
  bool top = false;                       // TOP follows the SELECT
  size_t orderBy = std::string::npos;     // where the closing ORDER BY starts
  size_t orderList = std::string::npos;   // and its list
  size_t orderEnd = std::string::npos;    // where its list ends (at OFFSET)
  auto isWordChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$';
  };
  while (i < n) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      // Block comments nest in T-SQL.
      int level = 0;
      do {
        if (sql.compare(i, 2, "/*") == 0) {
          ++level;
          i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
          --level;
          i += 2;
        } else {
          ++i;
        }
      } while (i < n && level > 0);
      if (level > 0) return std::nullopt;
      continue;
    }
    // Only comments may follow the closing semicolon; the statement starts with SELECT itself.
    if (semicolon != std::string::npos) return std::nullopt;
    const bool wordStart = std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#';
    if (first && !wordStart) return std::nullopt;
    if (wordStart) {
      const size_t start = i;
      while (i < n && isWordChar(sql[i])) ++i;
      std::string word = sql.substr(start, i - start);
      for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (depth > 0) continue;
      if (first) {
        if (word != "SELECT") return std::nullopt;
        first = false;
      } else if (word == "SELECT") {
        if (previous != "UNION" && previous != "ALL" && previous != "EXCEPT" && previous != "INTERSECT") return std::nullopt;
        if (orderBy != std::string::npos) return std::nullopt;
      } else if (std::find(kOtherStatements.begin(), kOtherStatements.end(), word) != kOtherStatements.end()) {
        return std::nullopt;
      } else if (word == "TOP" && (previous == "SELECT" || previous == "ALL" || previous == "DISTINCT") &&
                 orderBy == std::string::npos) {
        top = true;
      } else if (word == "BY" && previous == "ORDER") {
        orderBy = previousStart;
        orderList = i;
        orderEnd = std::string::npos;
      } else if (word == "OFFSET" && orderBy != std::string::npos) {
        orderEnd = start;
      } else if ((word == "FOR" || word == "OPTION") && orderBy != std::string::npos) {
        // FOR XML and query hints cannot stand in a derived table either way.
        return std::nullopt;
      }
      previous = std::move(word);
      previousStart = start;
      continue;
    }
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      for (++i;; ++i) {
        if (i >= n) return std::nullopt;
        if (sql[i] == close) {
          if (i + 1 < n && sql[i + 1] == close) {
            ++i;
            continue;
          }
          break;
        }
      }
      ++i;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return std::nullopt;
    } else if (c == ';') {
      if (depth > 0) return std::nullopt;
      semicolon = i;
    }
    ++i;
  }
  if (first || depth != 0) return std::nullopt;
  TLoneSelect select;
  select.text = sql.substr(0, semicolon == std::string::npos ? n : semicolon);
  select.rows = select.text;
  if (orderBy != std::string::npos) {
    const size_t listEnd = orderEnd == std::string::npos ? select.text.size() : orderEnd;
    select.orderBy = Trim(std::string_view(select.text).substr(orderList, listEnd - orderList));
    if (!top && orderEnd == std::string::npos) select.rows = select.text.substr(0, orderBy);
  }
  return select;
}

std::unique_ptr<ProviderSession> OpenMsSqlSession(const TConnectSettings& settings) {
  InitDbLib();
  if (Trim(settings.server).empty()) throw std::runtime_error("No SQL Server given");
  LOGINREC* login = dblogin();
  if (login == nullptr) throw std::runtime_error("FreeTDS could not allocate a login record");
  DBSETLUSER(login, settings.username.c_str());
  DBSETLPWD(login, settings.password.c_str());
  DBSETLAPP(login, "Quarrow");
  // Without these two, text outside the client's code page and new types are mangled.
  DBSETLCHARSET(login, "UTF-8");
  DBSETLVERSION(login, DBVERSION_74);
  if (!settings.database.empty()) DBSETLDBNAME(login, settings.database.c_str());
  dbsetlogintime(settings.loginTimeoutSeconds > 0 ? settings.loginTimeoutSeconds : 15);
  std::string server = Trim(settings.server);
  std::replace(server.begin(), server.end(), ',', ':');
  if (settings.port > 0 && server.find(':') == std::string::npos && server.find('\\') == std::string::npos) {
    server += ":" + std::to_string(settings.port);
  }
  std::vector<ServerMessage> loginMessages;
  tLoginMessages = &loginMessages;
  DBPROCESS* dbproc = dbopen(login, server.c_str());
  tLoginMessages = nullptr;
  dbloginfree(login);
  if (dbproc == nullptr) throw DatabaseError(nullptr, loginMessages, "cannot connect to " + server);
  KeepAlive(DBIORDESC(dbproc));
  auto session = std::make_unique<MsSqlSession>(dbproc);
  session->SetWholeLongTexts(SameText(OptionValue(settings.options, "WholeLongTexts"), "True"));
  if (settings.queryTimeoutSeconds > 0) session->SetQueryTimeout(settings.queryTimeoutSeconds);
  // FreeTDS cuts large values at 64512 bytes unless the text size is raised.
  session->Execute("SET TEXTSIZE 2147483647", {});
  return session;
}

}  // namespace quarrow
