#include "db/MsSqlProvider.h"

#include <sybdb.h>
#include <sybfront.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct ServerMessage {
  int number = 0;
  int severity = 0;
  std::string text;
};

// Messages of the connection being logged in, before it has a DBPROCESS to carry them.
thread_local std::vector<ServerMessage>* tLoginMessages = nullptr;

std::vector<ServerMessage>* MessageSink(DBPROCESS* dbproc) {
  if (dbproc != nullptr) {
    if (auto* sink = reinterpret_cast<std::vector<ServerMessage>*>(dbgetuserdata(dbproc))) return sink;
  }
  return tLoginMessages;
}

int OnMessage(DBPROCESS* dbproc, DBINT number, int, int severity, char* text, char*, char*, int) {
  // Informational messages (database changed, language) are not errors.
  if (severity > 10) {
    if (auto* sink = MessageSink(dbproc)) sink->push_back({static_cast<int>(number), severity, text ? text : ""});
  }
  return 0;
}

int OnError(DBPROCESS* dbproc, int severity, int dberr, int osError, char* text, char* systemText) {
  // "Check messages from the SQL Server" adds nothing to the server's own message.
  if (dberr != SYBESMSG) {
    if (auto* sink = MessageSink(dbproc)) {
      std::string message = text ? text : "";
      if (osError != 0 && systemText != nullptr && *systemText != '\0') message += " (" + std::string(systemText) + ")";
      sink->push_back({dberr, severity, message});
    }
  }
  return INT_CANCEL;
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
  for (const auto& m : messages) {
    if (!text.empty()) text += "\n";
    text += m.number > 0 ? "SQL Server error " + std::to_string(m.number) + ": " + m.text : m.text;
  }
  return text.empty() ? fallback : text;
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

class MsSqlCursor : public ProviderCursor {
 public:
  MsSqlCursor(DBPROCESS* dbproc, std::vector<ServerMessage>& messages) : dbproc_(dbproc), messages_(messages) {
    int count = dbnumcols(dbproc_);
    values_.resize(static_cast<size_t>(count));
    nulls_.resize(static_cast<size_t>(count));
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

  ~MsSqlCursor() override { dbcanquery(dbproc_); }

  const std::vector<TFieldInfo>& Fields() const override { return fields_; }

  bool Next() override {
    if (done_) return false;
    STATUS status = dbnextrow(dbproc_);
    if (status == NO_MORE_ROWS || status == FAIL) {
      done_ = true;
      // An error while the rows came (a conversion in row 5, say) ends the result: report it.
      if (status == NO_MORE_ROWS) {
        RETCODE rc;
        while ((rc = dbresults(dbproc_)) != NO_MORE_RESULTS && rc != FAIL) {
          if (dbnumcols(dbproc_) > 0) dbcanquery(dbproc_);
        }
      }
      if (status == FAIL || !messages_.empty()) {
        std::string text = Describe(messages_, "reading the result failed");
        messages_.clear();
        dbcancel(dbproc_);
        throw std::runtime_error(text);
      }
      return false;
    }
    for (int c = 1; c <= static_cast<int>(fields_.size()); ++c) Load(c);
    return true;
  }

  bool IsNull(int column) const override { return nulls_[static_cast<size_t>(column)]; }
  std::string_view Text(int column) const override { return values_[static_cast<size_t>(column)]; }

 private:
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
  std::vector<TFieldInfo> fields_;
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  bool done_ = false;
};

bool IsEmptyValue(const TParamValue& v) {
  return (v.kind == TParamValue::Kind::Text || v.kind == TParamValue::Kind::Bytes) && v.text.empty();
}

std::string Utf16Units(const std::string& utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return std::to_string(units);
}

class MsSqlSession : public ProviderSession {
 public:
  explicit MsSqlSession(DBPROCESS* dbproc) : dbproc_(dbproc) { dbsetuserdata(dbproc_, reinterpret_cast<BYTE*>(&messages_)); }
  ~MsSqlSession() override { dbclose(dbproc_); }

  std::unique_ptr<ProviderCursor> Execute(const std::string& sql, const std::vector<TParam>& params) override {
    messages_.clear();
    dbcancel(dbproc_);  // a cursor left open would block the next command
    bool ok;
    if (params.empty()) {
      ok = dbcmd(dbproc_, sql.c_str()) != FAIL && dbsqlexec(dbproc_) != FAIL;
    } else {
      ok = SendExecuteSql(sql, params) && dbsqlok(dbproc_) != FAIL;
    }
    if (!ok) Throw("the statement failed");
    return Results();
  }

  int64_t RowsAffected() const override { return rowsAffected_; }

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

  std::string ServerVersion() override {
    auto cursor = Execute("select @@version", {});
    if (cursor && cursor->Next()) return std::string(cursor->Text(0));
    return {};
  }

 private:
  [[noreturn]] void Throw(const std::string& fallback) {
    std::string text = Describe(messages_, fallback);
    messages_.clear();
    dbcancel(dbproc_);
    throw std::runtime_error(text);
  }

  // Walks the results to the first result set (returned as a cursor) or to the end.
  std::unique_ptr<ProviderCursor> Results() {
    RETCODE rc;
    while ((rc = dbresults(dbproc_)) != NO_MORE_RESULTS) {
      if (rc == FAIL) Throw("the statement failed");
      if (DBCOUNT(dbproc_) >= 0) rowsAffected_ = DBCOUNT(dbproc_);
      if (!messages_.empty()) Throw("the statement failed");
      if (dbnumcols(dbproc_) > 0) return std::make_unique<MsSqlCursor>(dbproc_, messages_);
    }
    if (!messages_.empty()) Throw("the statement failed");
    return nullptr;
  }

  bool SendExecuteSql(const std::string& sql, const std::vector<TParam>& params) {
    // db-lib sends a zero-length value as NULL, so empty texts and bytes go into the statement as
    // the literals N'' and 0x.
    std::vector<std::pair<std::string, std::string>> emptyValues;
    for (const auto& p : params) {
      if (IsEmptyValue(p.value)) emptyValues.emplace_back(p.name, p.value.kind == TParamValue::Kind::Text ? "N''" : "0x");
    }
    std::string statement = ColonParamsToAt(sql, emptyValues);
    std::string declarations;
    for (const auto& p : params) {
      if (IsEmptyValue(p.value)) continue;
      if (!declarations.empty()) declarations += ",";
      declarations += "@" + p.name + " ";
      switch (p.value.kind) {
        case TParamValue::Kind::Integer: declarations += "bigint"; break;
        case TParamValue::Kind::Float: declarations += "float"; break;
        case TParamValue::Kind::Bytes: declarations += p.value.text.size() > 8000 ? "varbinary(max)" : "varbinary(8000)"; break;
        default: {
          std::string units = Utf16Units(p.value.text);
          declarations += std::stoul(units) > 4000 ? "nvarchar(max)" : "nvarchar(4000)";
        }
      }
    }
    if (dbrpcinit(dbproc_, const_cast<char*>("sp_executesql"), 0) == FAIL) return false;
    // Character parameters go as SYBVARCHAR, which FreeTDS sends as nvarchar in UTF-16.
    auto text = [&](const char* name, std::string& value) {
      return dbrpcparam(dbproc_, const_cast<char*>(name), 0, SYBVARCHAR, -1, static_cast<DBINT>(value.size()),
                        reinterpret_cast<BYTE*>(value.data())) != FAIL;
    };
    if (!text("@stmt", statement) || !text("@params", declarations)) return false;
    scratch_.clear();
    scratch_.reserve(params.size());
    for (const auto& p : params) {
      std::string name = "@" + p.name;
      const TParamValue& v = p.value;
      if (IsEmptyValue(v)) continue;
      RETCODE rc;
      switch (v.kind) {
        case TParamValue::Kind::Null:
          rc = dbrpcparam(dbproc_, const_cast<char*>(name.c_str()), 0, SYBVARCHAR, -1, 0, nullptr);
          break;
        case TParamValue::Kind::Integer: {
          scratch_.emplace_back(reinterpret_cast<const char*>(&v.integer), sizeof v.integer);
          rc = dbrpcparam(dbproc_, const_cast<char*>(name.c_str()), 0, SYBINT8, -1, -1,
                          reinterpret_cast<BYTE*>(scratch_.back().data()));
          break;
        }
        case TParamValue::Kind::Float: {
          scratch_.emplace_back(reinterpret_cast<const char*>(&v.number), sizeof v.number);
          rc = dbrpcparam(dbproc_, const_cast<char*>(name.c_str()), 0, SYBFLT8, -1, -1,
                          reinterpret_cast<BYTE*>(scratch_.back().data()));
          break;
        }
        case TParamValue::Kind::Bytes:
          scratch_.push_back(v.text);
          // Beyond 8000 bytes varbinary would be cut; image carries any length.
          rc = dbrpcparam(dbproc_, const_cast<char*>(name.c_str()), 0, scratch_.back().size() > 8000 ? SYBIMAGE : SYBVARBINARY, -1,
                          static_cast<DBINT>(scratch_.back().size()), reinterpret_cast<BYTE*>(scratch_.back().data()));
          break;
        default: {
          scratch_.push_back(v.text);
          // Long texts go as ntext so that FreeTDS converts them to UTF-16, not to the server's code page.
          int type = scratch_.back().size() > 4000 ? SYBNTEXT : SYBVARCHAR;
          rc = dbrpcparam(dbproc_, const_cast<char*>(name.c_str()), 0, type, -1,
                          static_cast<DBINT>(scratch_.back().size()), reinterpret_cast<BYTE*>(scratch_.back().data()));
        }
      }
      if (rc == FAIL) return false;
    }
    return dbrpcsend(dbproc_) != FAIL;
  }

  DBPROCESS* dbproc_;
  std::vector<ServerMessage> messages_;
  std::vector<std::string> scratch_;
  int64_t rowsAffected_ = 0;
  bool inTransaction_ = false;
};

}  // namespace

std::vector<std::string> SplitGoBatches(const std::string& script) {
  std::vector<std::string> batches;
  std::string current;
  for (const auto& line : SplitLines(script)) {
    if (SameText(Trim(line), "GO")) {
      if (!Trim(current).empty()) batches.push_back(current);
      current.clear();
      continue;
    }
    current += line;
    current += '\n';
  }
  if (!Trim(current).empty()) batches.push_back(current);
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
  if (dbproc == nullptr) throw std::runtime_error(Describe(loginMessages, "cannot connect to " + server));
  auto session = std::make_unique<MsSqlSession>(dbproc);
  // FreeTDS cuts large values at 64512 bytes unless the text size is raised.
  session->Execute("SET TEXTSIZE 2147483647", {});
  return session;
}

}  // namespace quarrow
