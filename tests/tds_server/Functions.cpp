// The SQL functions the engine installs in each SQLite connection: T-SQL built-ins that SQLite
// lacks, CONVERT with SQL Server's rules, and the checked assignment used by UPDATE.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "Convert.h"
#include "DateTime.h"
#include "Decimal.h"
#include "Session.h"
#include "Utf.h"

namespace tds {

namespace {

// Every function here is installed with the Session as its user data, so the pointer is never null
// once InstallFunctions has run with a session.
Session& SessionOf(sqlite3_context* ctx) { return *static_cast<Session*>(sqlite3_user_data(ctx)); }

void ArgValueInto(sqlite3_value* v, Value& into) {
  // Arguments start unicode and untyped. Only the storage class SQLite reports decides the kind.
  into.unicode = true;
  into.typed = false;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      into.kind = Value::Int;
      into.i = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      into.kind = Value::Real;
      into.d = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT:
      into.kind = Value::Text;
      into.s.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    case SQLITE_BLOB: {
      into.kind = Value::Blob;
      const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
      // A zero-length blob may come back as a null pointer, so it is read as an empty string.
      into.s.assign(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    default: into.kind = Value::Null;
  }
}

Value ArgValue(sqlite3_value* v) {
  Value value;
  ArgValueInto(v, value);
  return value;
}

// The argument in a value kept per thread: conversions run once per value of a statement, and
// the kept text's room is used again instead of allocated each time.
Value& ScratchArg(sqlite3_value* v) {
  // The scratch value is shared by every function on the thread. A reference from ScratchArg holds
  // only until the next ScratchArg call on that thread.
  thread_local Value scratch;
  ArgValueInto(v, scratch);
  return scratch;
}

// ColumnKeepsAsIs for an argument, without copying it.
bool KeepsAsIs(sqlite3_value* v, int kind, const SqlType& type) {
  // Only three cases can pass unchanged: a whole number, text bound for nvarchar, and bytes bound
  // for varbinary. Floats, NULL and any other pairing return false and take the conversion path.
  // Text and bytes are viewed in place.
  switch (kind) {
    case SQLITE_INTEGER: return ColumnKeepsAsIs(Value::Int, true, {}, type);
    case SQLITE_TEXT: {
      if (type.id != TypeId::NVarChar) return false;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return ColumnKeepsAsIs(Value::Text, true, std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v))), type);
    }
    case SQLITE_BLOB: {
      if (type.id != TypeId::VarBinary) return false;
      const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
      return ColumnKeepsAsIs(Value::Blob, true, std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(v))), type);
    }
    default: return false;
  }
}

void Result(sqlite3_context* ctx, const Value& v) {
  switch (v.kind) {
    case Value::Null: sqlite3_result_null(ctx); break;
    case Value::Int: sqlite3_result_int64(ctx, v.i); break;
    case Value::Real: sqlite3_result_double(ctx, v.d); break;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value, often the per-thread scratch,
    // may change right after.
    case Value::Text: sqlite3_result_text(ctx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT); break;
    case Value::Blob: sqlite3_result_blob(ctx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT); break;
  }
}

void Fail(sqlite3_context* ctx, SqlError error) {
  // SQLite receives only a placeholder text. The full SqlError, with its number and message, is
  // kept on the session.
  SessionOf(ctx).SetFunctionError(std::move(error));
  sqlite3_result_error(ctx, "tds error", -1);
}

template <class F>
void Guard(sqlite3_context* ctx, F&& body) {
  // Only SqlException is turned into a function error. Any other exception leaves the function.
  try {
    body();
  } catch (const SqlException& e) {
    Fail(ctx, e.error);
  }
}

std::string NowText(bool utc) {
  auto now = std::chrono::system_clock::now();
  time_t t = std::chrono::system_clock::to_time_t(now);
  // The millisecond part comes from the same clock reading as the seconds. For example,
  // 1700000000123 ms since the epoch gives .123.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  tm parts{};
  if (utc) {
    gmtime_r(&t, &parts);
  } else {
    localtime_r(&t, &parts);
  }
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(ms));
  // The formatted time is parsed back and rendered through ToTemporalText, so GETDATE gives the
  // same text any datetime value would.
  DateTimeParts p = *ParseDateTimeText(buffer);
  std::string out;
  ToTemporalText(p, SqlType{TypeId::DateTime}, out);
  return out;
}

void Assign(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    Session& s = SessionOf(ctx);
    int slot = sqlite3_value_int(argv[0]);
    // The first argument indexes the session's assignment slots. Any value outside [0,
    // SlotCount()) raises a syntax error on SET.
    if (slot < 0 || static_cast<size_t>(slot) >= s.SlotCount()) throw SqlException{SyntaxError("SET")};
    const auto& target = s.Slot(slot);
    const int kind = sqlite3_value_type(argv[1]);
    // NULL never takes the shortcut, so the nullability check below always sees it. A slot marked
    // converted, or a value that already fits the column, is passed on unchanged.
    if (kind != SQLITE_NULL && (target.converted || KeepsAsIs(argv[1], kind, target.type))) {
      sqlite3_result_value(ctx, argv[1]);
      return;
    }
    const Value& v = ScratchArg(argv[1]);
    // Assigning NULL to a column that does not allow nulls raises error 515, naming the column,
    // the table and the statement.
    if (v.IsNull() && !target.nullable) {
      throw SqlException{StatementError(515, "Cannot insert the value NULL into column '" + target.target.columnName +
                                                 "', table '" + target.target.tableFullName + "'; column does not allow nulls. " +
                                                 target.statement + " fails.")};
    }
    // Anything else is converted with the column's own rules.
    Result(ctx, ConvertForColumn(v, target.type, target.target));
  });
}

void ConvertFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Guard(ctx, [&] {
    // The type argument is a constant of the statement: parsed once, kept with the statement.
    std::optional<SqlType> parsed;
    // SQLite keeps auxdata for argument 0 across rows while that argument is constant, so the type
    // text is parsed on the first row only. SQLite may delete the kept copy as soon as set_auxdata
    // returns, so this call uses its local copy.
    auto* type = static_cast<SqlType*>(sqlite3_get_auxdata(ctx, 0));
    if (type == nullptr) {
      std::string typeText(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
      parsed = FromSqliteDeclaration(typeText);
      if (!parsed) throw SqlException{BatchError(243, "Type " + typeText + " is not a defined system type.")};
      auto kept = std::make_unique<SqlType>(*parsed);
      sqlite3_set_auxdata(ctx, 0, kept.release(), [](void* p) { delete static_cast<SqlType*>(p); });
      type = &*parsed;
    }
    const int kind = sqlite3_value_type(argv[1]);
    // Only the two-argument form takes the shortcut. With a style argument, the value is always
    // converted.
    if (argc == 2 && kind != SQLITE_NULL && KeepsAsIs(argv[1], kind, *type)) {
      // Already a value of the type (a text or bytes within its length, a whole number into
      // bigint): handed on without a copy.
      sqlite3_result_value(ctx, argv[1]);
      return;
    }
    Value& v = ScratchArg(argv[1]);
    // With a nonzero style and a binary target, text is read as hexadecimal pairs after an
    // optional 0x. "0x4142" gives two bytes, and a final odd digit is dropped.
    if (argc > 2 && v.kind == Value::Text && IsBinaryType(type->id) && sqlite3_value_int(argv[2]) != 0) {
      // Style 1/2: the text is hexadecimal.
      std::string hex = v.s;
      if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0) hex = hex.substr(2);
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      v = Value::MakeBlob(bytes);
    }
    if (type->id == TypeId::VarChar || type->id == TypeId::NVarChar || type->id == TypeId::Char ||
        type->id == TypeId::NChar) {
      if (v.kind == Value::Text && IsStringType(type->id)) v.typed = false;
    }
    Result(ctx, ConvertExplicit(v, *type));
  });
}

void GetDate(sqlite3_context* ctx, int, sqlite3_value**) { Result(ctx, Value::MakeText(NowText(false))); }
void GetUtcDate(sqlite3_context* ctx, int, sqlite3_value**) { Result(ctx, Value::MakeText(NowText(true))); }

void Version(sqlite3_context* ctx, int, sqlite3_value**) {
  // The SQLite library version is appended when the function is called.
  Result(ctx, Value::MakeText("Microsoft SQL Server 2019 (test stand-in) - 15.0.2000.5 (X64) \n\tQuarrow TDS test server "
                              "on SQLite " + std::string(sqlite3_libversion()) + "\n"));
}

void ObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL name gives NULL, as does a name the session does not know.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  auto id = SessionOf(ctx).ObjectIdOf(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  if (id) {
    sqlite3_result_int64(ctx, *id);
  } else {
    sqlite3_result_null(ctx);
  }
}

void ObjectNameFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto name = SessionOf(ctx).ObjectNameOf(sqlite3_value_int64(argv[0]));
  if (name) {
    Result(ctx, Value::MakeText(*name));
  } else {
    sqlite3_result_null(ctx);
  }
}

void ColumnProperty(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // COLUMNPROPERTY(object_id, column, property): answered from the catalogue.
  sqlite3* db = sqlite3_context_db_handle(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string property(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
  for (char& c : property) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The property is matched without case onto one of three catalogue columns, and any other
  // property gives NULL. The SQL text is built only from those three fixed names, while the column
  // argument is bound as a parameter.
  std::string column = property == "isidentity" ? "is_identity"
                       : property == "allowsnull" ? "is_nullable"
                       : property == "iscomputed" ? "is_computed"
                       : "";
  if (column.empty()) return sqlite3_result_null(ctx);
  int64_t objectId = sqlite3_value_int64(argv[0]);
  // A negative object id is looked up in the temp schema's catalogue, and any other id in main. A
  // missing row gives NULL.
  std::string table = objectId < 0 ? "temp._tds_columns" : "main._tds_columns";
  Stmt stmt = Prepare(db, "SELECT " + column + " FROM " + table + " WHERE object_id = ?1 AND name = ?2");
  sqlite3_bind_int64(stmt.get(), 1, objectId);
  sqlite3_bind_value(stmt.get(), 2, argv[1]);
  if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    sqlite3_result_int64(ctx, sqlite3_column_int64(stmt.get(), 0));
  } else {
    sqlite3_result_null(ctx);
  }
}

void ScopeIdentity(sqlite3_context* ctx, int, sqlite3_value**) {
  auto id = SessionOf(ctx).ScopeIdentity();
  if (id) {
    // Returned as decimal text, so the value matches the numeric(38,0) that StaticType declares
    // for SCOPE_IDENTITY.
    Result(ctx, Value::MakeText(std::to_string(*id)));
  } else {
    sqlite3_result_null(ctx);
  }
}

void NewId(sqlite3_context* ctx, int, sqlite3_value**) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char buffer[64];
  uint64_t a = random(), b = random();
  // 128 random bits are laid out in the UUID version 4 format. The third group always starts with
  // 4, the fourth with 8, 9, A or B, and the hex digits are upper case.
  std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  Result(ctx, Value::MakeText(buffer));
}

void Floor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Integers pass through unchanged, and NULL stays NULL. Anything else, text included, is read as
  // a double by SQLite.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
}

void Ceiling(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, std::ceil(sqlite3_value_double(argv[0])));
}

void DatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Guard(ctx, [&] {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string part(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // The value goes through the same conversion as CAST to datetime2(7), so text and datetime
    // inputs both yield parts.
    Value v = ConvertExplicit(ArgValue(argv[1]), SqlType{TypeId::DateTime2, 0, 0, 7});
    DateTimeParts p = *ParseDateTimeText(v.s);
    // Part names are compared byte for byte against the lower-case forms listed. Any other part
    // gives 0.
    int64_t out = part == "year" || part == "yy" || part == "yyyy" ? p.year
                  : part == "month" || part == "mm" || part == "m"  ? p.month
                  : part == "day" || part == "dd" || part == "d"    ? p.day
                  : part == "hour" || part == "hh"                  ? p.hour
                  : part == "minute" || part == "mi" || part == "n" ? p.minute
                  : part == "second" || part == "ss" || part == "s" ? p.second
                                                                    : 0;
    sqlite3_result_int64(ctx, out);
  });
}

// SUM keeps exact numerics exact: decimal and money values are stored as text.
struct SumState {
  // any is set once a value that is not NULL has been seen, and no rows or only NULLs give NULL.
  // real means a float or an unparsable text was seen, and exact means decimal text was seen.
  bool any = false;
  bool real = false;
  bool exact = false;
  // The largest fraction digit count seen so far. exactSum is held unscaled at this scale.
  int scale = 0;
  Int128 exactSum = 0;
  double realSum = 0;
  int64_t intSum = 0;
  bool overflow = false;
  uint64_t count = 0;  // values that were not NULL, for AVG
};

// SQLite's aggregate memory is only 8-byte aligned; the 128-bit state lives on the heap, owned by
// the aggregate context until the final call.
SumState* SumStateOf(sqlite3_context* ctx, bool create) {
  // Only a pointer is stored in SQLite's memory. With create false and no row ever stepped, SQLite
  // returns null, so the final call sees no state.
  auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(ctx, create ? sizeof(SumState*) : 0));
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr && create) *slot = new SumState();
  return *slot;
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SumState* state = SumStateOf(ctx, true);
  if (state == nullptr) return;
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: {
      int64_t x = sqlite3_value_int64(v);
      // Each integer is summed in all three forms at once, because a later value may switch the
      // result to exact or real.
      if (__builtin_add_overflow(state->intSum, x, &state->intSum)) state->overflow = true;
      state->realSum += static_cast<double>(x);
      // The integer is scaled to the current scale: at scale 2, adding 3 adds 300.
      state->exactSum += static_cast<Int128>(x) * Pow10(state->scale);
      break;
    }
    case SQLITE_FLOAT:
      state->real = true;
      state->realSum += sqlite3_value_double(v);
      break;
    default: {
      auto parsed = ParseDecimalText(reinterpret_cast<const char*>(sqlite3_value_text(v)));
      if (!parsed) {
        state->real = true;
        state->realSum += sqlite3_value_double(v);
        break;
      }
      int scale = static_cast<int>(parsed->fractionPart.size());
      // A longer fraction rescales the running sum. 15.0 is held as 150 at scale 1; adding "2.25"
      // moves it to 1500 at scale 2, and the sum becomes 1725, which is 17.25.
      if (scale > state->scale) {
        state->exactSum *= Pow10(scale - state->scale);
        state->scale = scale;
      }
      auto d = ToDecimal(*parsed, 38, state->scale);
      if (d) state->exactSum += d->unscaled;
      state->realSum += sqlite3_value_double(v);
      state->exact = true;
    }
  }
  state->any = true;
}

void SumResult(sqlite3_context* ctx, const SumState* state) {
  if (state == nullptr || !state->any) return sqlite3_result_null(ctx);
  // Any real value makes the result a double. Otherwise any exact value makes it decimal text, and
  // only a purely integer sum checks bigint overflow.
  if (state->real) return sqlite3_result_double(ctx, state->realSum);
  if (state->exact) {
    Decimal d{state->exactSum, state->scale};
    std::string text = FormatDecimal(d);
    return sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  if (state->overflow) {
    Fail(ctx, StatementError(8115, "Arithmetic overflow error converting expression to data type bigint."));
    return;
  }
  sqlite3_result_int64(ctx, state->intSum);
}

void SumFinal(sqlite3_context* ctx) {
  // The unique_ptr takes the heap state and deletes it at the end of the final call, since SQLite
  // frees only the pointer's slot.
  std::unique_ptr<SumState> state(SumStateOf(ctx, false));
  SumResult(ctx, state.get());
}

void AvgStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SumStep(ctx, argc, argv);
  // Counted after SumStep has created the state. NULLs are not counted, so AVG divides by the
  // values that were not NULL.
  if (SumState* state = SumStateOf(ctx, false); state != nullptr && sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    ++state->count;
  }
}

// AVG in the type of its argument: whole numbers divide without a fraction (towards zero), exact
// numerics keep at least six decimals (cut, as SQL Server's decimal division does), floats are floats.
void AvgFinal(sqlite3_context* ctx) {
  std::unique_ptr<SumState> state(SumStateOf(ctx, false));
  if (state == nullptr || state->count == 0) return sqlite3_result_null(ctx);
  const auto count = static_cast<int64_t>(state->count);
  if (state->real) return sqlite3_result_double(ctx, state->realSum / static_cast<double>(count));
  if (state->exact) {
    // For a sum of 7.5 (75 at scale 1) over 2 values, the scale becomes 6 and the scaled sum
    // 7500000, and dividing by 2 gives 3750000, which is 3.750000.
    const int scale = std::max(state->scale, 6);
    Int128 scaled = 0;
    if (__builtin_mul_overflow(state->exactSum, Pow10(scale - state->scale), &scaled)) {
      Fail(ctx, StatementError(8115, "Arithmetic overflow error converting expression to data type numeric."));
      return;
    }
    const Decimal average{scaled / count, scale};
    const std::string text = FormatDecimal(average);
    return sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  if (state->overflow) {
    Fail(ctx, StatementError(8115, "Arithmetic overflow error converting expression to data type bigint."));
    return;
  }
  // Integer division truncates toward zero: 7/2 gives 3, and -7/2 gives -3.
  sqlite3_result_int64(ctx, state->intSum / count);
}

void DbId(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Session& session = SessionOf(ctx);
  if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // Without an argument the current database is used. A server id of 0 marks an unknown name and
  // gives NULL.
  const std::string name = argc == 0 ? session.CurrentDatabase() : ArgValue(argv[0]).s;
  const int id = session.Server().DatabaseId(name);
  if (id == 0) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, id);
}

void DbName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Session& session = SessionOf(ctx);
  if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const std::string name = argc == 0 ? session.CurrentDatabase()
                                     : session.Server().DatabaseNameOf(static_cast<int>(sqlite3_value_int64(argv[0])));
  // An empty name means no database has that id, so the result is NULL.
  if (name.empty()) return sqlite3_result_null(ctx);
  Result(ctx, Value::MakeText(name));
}

// SERVERPROPERTY: the properties a client asks about; NULL for any other, as SQL Server answers.
void ServerProperty(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string property = ArgValue(argv[0]).s;
  // Lowered first, so property names match without case. Each name is looked up first among the
  // text answers, then among the numbers.
  for (char& c : property) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> kTexts[] = {
      {"productversion", "15.0.2000.5"}, {"productlevel", "RTM"}, {"productmajorversion", "15"},
      {"productminorversion", "0"}, {"edition", "Developer Edition (64-bit)"},
      {"collation", "SQL_Latin1_General_CP1_CI_AS"}, {"servername", "QUARROW-TDS"}, {"machinename", "QUARROW-TDS"},
      {"sqlcharsetname", "iso_1"}, {"sqlsortordername", "nocase_iso"}};
  static const std::pair<const char*, int> kNumbers[] = {
      {"engineedition", 3}, {"lcid", 1033}, {"sqlcharset", 1}, {"sqlsortorder", 52}, {"isclustered", 0},
      {"isintegratedsecurityonly", 0}, {"isfulltextinstalled", 0}};
  for (const auto& [name, text] : kTexts) {
    if (property == name) return Result(ctx, Value::MakeText(text));
  }
  for (const auto& [name, number] : kNumbers) {
    if (property == name) return sqlite3_result_int64(ctx, number);
  }
  sqlite3_result_null(ctx);
}

}  // namespace

void InstallTextFunctions(sqlite3* db, Session* session);

void InstallFunctions(sqlite3* db, Session* session) {
  // Functions sharing a name with different argument counts, such as tds_convert with 2 and 3, are
  // separate registrations in SQLite. SQLITE_DETERMINISTIC is set only where the result depends on
  // the arguments alone.
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
  };
  static const Fn kFunctions[] = {
      {"tds_assign", 2, Assign, false},          {"tds_convert", 2, ConvertFn, false},
      {"tds_convert", 3, ConvertFn, false},      {"tds_getdate", 0, GetDate, false},
      {"tds_getutcdate", 0, GetUtcDate, false},  {"tds_version", 0, Version, true},
      {"tds_db_id", 0, DbId, false},             {"tds_db_id", 1, DbId, false},
      {"tds_db_name", 0, DbName, false},         {"tds_db_name", 1, DbName, false},
      {"tds_serverproperty", 1, ServerProperty, true},
      {"tds_object_id", 1, ObjectId, false},     {"tds_object_name", 1, ObjectNameFn, false},
      {"tds_columnproperty", 3, ColumnProperty, false}, {"tds_scope_identity", 0, ScopeIdentity, false},
      {"tds_newid", 0, NewId, false},            {"tds_floor", 1, Floor, true},
      {"tds_ceiling", 1, Ceiling, true},         {"tds_datepart", 2, DatePart, false},
  };
  for (const auto& f : kFunctions) {
    sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0), session,
                               f.fn, nullptr, nullptr, nullptr);
  }
  // The aggregates register a step and a final function and no scalar function. Both share
  // SumState, and AVG adds only the count.
  sqlite3_create_function_v2(db, "tds_sum", 1, SQLITE_UTF8, session, nullptr, SumStep, SumFinal, nullptr);
  sqlite3_create_function_v2(db, "tds_avg", 1, SQLITE_UTF8, session, nullptr, AvgStep, AvgFinal, nullptr);
  InstallTextFunctions(db, session);
}

}  // namespace tds
