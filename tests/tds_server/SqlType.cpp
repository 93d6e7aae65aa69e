#include "SqlType.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "SqlError.h"

namespace tds {

namespace {

struct TypeNameEntry {
  std::string_view name;
  TypeId id;
};

constexpr TypeNameEntry kTypeNames[] = {
    {"tinyint", TypeId::TinyInt},     {"smallint", TypeId::SmallInt},
    {"int", TypeId::Int},             {"integer", TypeId::Int},
    {"bigint", TypeId::BigInt},       {"bit", TypeId::Bit},
    {"decimal", TypeId::Decimal},     {"dec", TypeId::Decimal},
    {"numeric", TypeId::Numeric},     {"money", TypeId::Money},
    {"smallmoney", TypeId::SmallMoney}, {"float", TypeId::Float},
    {"real", TypeId::Real},           {"datetime", TypeId::DateTime},
    {"smalldatetime", TypeId::SmallDateTime}, {"datetime2", TypeId::DateTime2},
    {"date", TypeId::Date},           {"time", TypeId::Time},
    {"datetimeoffset", TypeId::DateTimeOffset}, {"char", TypeId::Char},
    {"character", TypeId::Char},      {"varchar", TypeId::VarChar},
    {"text", TypeId::Text},           {"nchar", TypeId::NChar},
    {"nvarchar", TypeId::NVarChar},   {"ntext", TypeId::NText},
    {"binary", TypeId::Binary},       {"varbinary", TypeId::VarBinary},
    {"image", TypeId::Image},         {"uniqueidentifier", TypeId::UniqueIdentifier},
    {"timestamp", TypeId::Timestamp}, {"rowversion", TypeId::Timestamp},
    {"xml", TypeId::Xml},             {"sysname", TypeId::NVarChar},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<SqlType> MakeSqlType(std::string_view rawName, const std::vector<int>& args, bool max) {
  std::string name = Lower(rawName);
  const TypeNameEntry* entry = nullptr;
  for (const auto& e : kTypeNames) {
    if (e.name == name) entry = &e;
  }
  if (entry == nullptr) return std::nullopt;
  SqlType t;
  t.id = entry->id;
  auto arg = [&](size_t i, int fallback) { return i < args.size() ? args[i] : fallback; };
  switch (t.id) {
    case TypeId::Decimal:
    case TypeId::Numeric:
      t.precision = arg(0, 18);
      t.scale = arg(1, 0);
      if (t.precision < 1 || t.precision > 38) {
        Raise(BatchError(1002, "Line 1: Specified column precision " + std::to_string(t.precision) +
                                   " is greater than the maximum precision of 38.", 15));
      }
      if (t.scale < 0 || t.scale > t.precision) {
        Raise(BatchError(183, "The scale (" + std::to_string(t.scale) + ") for column must be within the range 0 to " +
                                  std::to_string(t.precision) + ".", 15));
      }
      break;
    case TypeId::Money: t.precision = 19; t.scale = 4; break;
    case TypeId::SmallMoney: t.precision = 10; t.scale = 4; break;
    case TypeId::Float:
      t.precision = arg(0, 53) <= 24 ? 24 : 53;
      if (t.precision == 24) t.id = TypeId::Real;
      break;
    case TypeId::Real: t.precision = 24; break;
    case TypeId::DateTime2:
    case TypeId::Time:
    case TypeId::DateTimeOffset:
      t.scale = arg(0, 7);
      if (t.scale < 0 || t.scale > 7) {
        Raise(BatchError(1002, "Specified scale " + std::to_string(t.scale) + " is invalid.", 15));
      }
      break;
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
    case TypeId::NChar:
    case TypeId::NVarChar: {
      bool isVar = t.id == TypeId::VarChar || t.id == TypeId::VarBinary || t.id == TypeId::NVarChar;
      if (max) {
        if (!isVar) Raise(SyntaxError("max"));
        t.length = -1;
        break;
      }
      t.length = arg(0, 1);
      if (name == "sysname") t.length = 128;
      int limit = (t.id == TypeId::NChar || t.id == TypeId::NVarChar) ? 4000 : 8000;
      if (t.length < 1 || t.length > limit) {
        Raise(BatchError(131, "The size (" + std::to_string(t.length) + ") given to the type '" + name +
                                  "' exceeds the maximum allowed for any data type (" + std::to_string(limit) + ").",
                         15));
      }
      break;
    }
    case TypeId::Text:
    case TypeId::NText:
    case TypeId::Image: t.length = -1; break;
    case TypeId::Xml: t.length = -1; break;
    case TypeId::Timestamp: t.length = 8; break;
    default: break;
  }
  return t;
}

std::string TypeName(TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return "tinyint";
    case TypeId::SmallInt: return "smallint";
    case TypeId::Int: return "int";
    case TypeId::BigInt: return "bigint";
    case TypeId::Bit: return "bit";
    case TypeId::Decimal: return "decimal";
    case TypeId::Numeric: return "numeric";
    case TypeId::Money: return "money";
    case TypeId::SmallMoney: return "smallmoney";
    case TypeId::Float: return "float";
    case TypeId::Real: return "real";
    case TypeId::DateTime: return "datetime";
    case TypeId::SmallDateTime: return "smalldatetime";
    case TypeId::DateTime2: return "datetime2";
    case TypeId::Date: return "date";
    case TypeId::Time: return "time";
    case TypeId::DateTimeOffset: return "datetimeoffset";
    case TypeId::Char: return "char";
    case TypeId::VarChar: return "varchar";
    case TypeId::Text: return "text";
    case TypeId::NChar: return "nchar";
    case TypeId::NVarChar: return "nvarchar";
    case TypeId::NText: return "ntext";
    case TypeId::Binary: return "binary";
    case TypeId::VarBinary: return "varbinary";
    case TypeId::Image: return "image";
    case TypeId::UniqueIdentifier: return "uniqueidentifier";
    case TypeId::Timestamp: return "timestamp";
    case TypeId::Xml: return "xml";
    case TypeId::SqlVariant: return "sql_variant";
  }
  return "int";
}

std::string TypeDeclaration(const SqlType& t) {
  std::string name = TypeName(t.id);
  switch (t.id) {
    case TypeId::Decimal:
    case TypeId::Numeric:
      return name + "(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case TypeId::DateTime2:
    case TypeId::Time:
    case TypeId::DateTimeOffset:
      return name + "(" + std::to_string(t.scale) + ")";
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
      return name + "(" + (t.IsMax() ? std::string("max") : std::to_string(t.length)) + ")";
    default:
      return name;
  }
}

std::string SqliteDeclaration(const SqlType& t) {
  // Exact numerics are kept as text in columns of TEXT affinity, which never turns that text into
  // a double, and which makes a number compared with the column a text too, so that the column's
  // collation compares the two by value. Texts get TEXT affinity from the "char"/"text" in their names.
  std::string name = TypeName(t.id);
  switch (t.id) {
    case TypeId::Decimal:
    case TypeId::Numeric:
      return name + " text(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case TypeId::Money:
    case TypeId::SmallMoney:
      return name + " text";
    case TypeId::Xml:
      return "xml text";
    case TypeId::DateTime2:
    case TypeId::Time:
    case TypeId::DateTimeOffset:
      return name + "(" + std::to_string(t.scale) + ")";
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
      return name + "(" + std::to_string(t.length) + ")";
    default:
      return name;
  }
}

std::optional<SqlType> FromSqliteDeclaration(std::string_view decl) {
  std::string text = Lower(decl);
  size_t paren = text.find('(');
  std::string head = text.substr(0, paren);
  while (!head.empty() && head.back() == ' ') head.pop_back();
  size_t space = head.find(' ');
  std::string name = head.substr(0, space);
  std::string second = space == std::string::npos ? "" : head.substr(space + 1);
  std::vector<int> args;
  bool max = false;
  if (paren != std::string::npos) {
    const char* p = text.c_str() + paren + 1;
    while (*p != '\0' && *p != ')') {
      char* end = nullptr;
      long v = std::strtol(p, &end, 10);
      if (end == p) break;
      args.push_back(static_cast<int>(v));
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
  }
  if (!args.empty() && args[0] == -1) {
    max = true;
    args.clear();
  }
  if (name == "xml" && second == "text") return MakeSqlType("xml", {}, false);
  try {
    auto type = MakeSqlType(name, args, max);
    if (type && name == "float" && args.empty()) type->precision = 53;
    return type;
  } catch (const SqlException&) {
    return std::nullopt;
  }
}

bool IsCharType(TypeId id) { return id == TypeId::Char || id == TypeId::VarChar || id == TypeId::Text; }
bool IsNCharType(TypeId id) {
  return id == TypeId::NChar || id == TypeId::NVarChar || id == TypeId::NText || id == TypeId::Xml;
}
bool IsStringType(TypeId id) { return IsCharType(id) || IsNCharType(id); }
bool IsBinaryType(TypeId id) {
  return id == TypeId::Binary || id == TypeId::VarBinary || id == TypeId::Image || id == TypeId::Timestamp;
}
bool IsIntegerType(TypeId id) {
  return id == TypeId::TinyInt || id == TypeId::SmallInt || id == TypeId::Int || id == TypeId::BigInt;
}
bool IsExactNumeric(TypeId id) {
  return id == TypeId::Decimal || id == TypeId::Numeric || id == TypeId::Money || id == TypeId::SmallMoney;
}
bool IsTemporal(TypeId id) {
  return id == TypeId::DateTime || id == TypeId::SmallDateTime || id == TypeId::DateTime2 || id == TypeId::Date ||
         id == TypeId::Time || id == TypeId::DateTimeOffset;
}
bool IsFixedLength(TypeId id) { return id == TypeId::Char || id == TypeId::NChar || id == TypeId::Binary; }

int MaxLengthBytes(const SqlType& t) {
  switch (t.id) {
    case TypeId::TinyInt: case TypeId::Bit: return 1;
    case TypeId::SmallInt: return 2;
    case TypeId::Int: case TypeId::Real: case TypeId::SmallMoney: case TypeId::SmallDateTime: return 4;
    case TypeId::BigInt: case TypeId::Float: case TypeId::Money: case TypeId::DateTime: case TypeId::Timestamp: return 8;
    case TypeId::Decimal: case TypeId::Numeric:
      return t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
    case TypeId::Date: return 3;
    case TypeId::Time: return t.scale <= 2 ? 3 : t.scale <= 4 ? 4 : 5;
    case TypeId::DateTime2: return t.scale <= 2 ? 6 : t.scale <= 4 ? 7 : 8;
    case TypeId::DateTimeOffset: return t.scale <= 2 ? 8 : t.scale <= 4 ? 9 : 10;
    case TypeId::UniqueIdentifier: return 16;
    case TypeId::Text: case TypeId::NText: case TypeId::Image: return 16;
    case TypeId::Xml: return -1;
    case TypeId::NChar: case TypeId::NVarChar: return t.IsMax() ? -1 : t.length * 2;
    default: return t.IsMax() ? -1 : t.length;
  }
}

int ReportedPrecision(const SqlType& t) {
  switch (t.id) {
    case TypeId::TinyInt: return 3;
    case TypeId::SmallInt: return 5;
    case TypeId::Int: return 10;
    case TypeId::BigInt: return 19;
    case TypeId::Bit: return 1;
    case TypeId::Float: return 53;
    case TypeId::Real: return 24;
    case TypeId::Money: return 19;
    case TypeId::SmallMoney: return 10;
    case TypeId::Decimal: case TypeId::Numeric: return t.precision;
    case TypeId::DateTime: return 23;
    case TypeId::SmallDateTime: return 16;
    case TypeId::Date: return 10;
    case TypeId::Time: return t.scale == 0 ? 8 : 9 + t.scale;
    case TypeId::DateTime2: return t.scale == 0 ? 19 : 20 + t.scale;
    case TypeId::DateTimeOffset: return t.scale == 0 ? 26 : 27 + t.scale;
    default: return 0;
  }
}

int ReportedScale(const SqlType& t) {
  switch (t.id) {
    case TypeId::Decimal: case TypeId::Numeric: case TypeId::Money: case TypeId::SmallMoney:
    case TypeId::DateTime2: case TypeId::Time: case TypeId::DateTimeOffset:
      return t.scale;
    case TypeId::DateTime: return 3;
    default: return 0;
  }
}

int SystemTypeId(TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return 48;
    case TypeId::SmallInt: return 52;
    case TypeId::Int: return 56;
    case TypeId::BigInt: return 127;
    case TypeId::Bit: return 104;
    case TypeId::Decimal: return 106;
    case TypeId::Numeric: return 108;
    case TypeId::Money: return 60;
    case TypeId::SmallMoney: return 122;
    case TypeId::Float: return 62;
    case TypeId::Real: return 59;
    case TypeId::DateTime: return 61;
    case TypeId::SmallDateTime: return 58;
    case TypeId::DateTime2: return 42;
    case TypeId::Date: return 40;
    case TypeId::Time: return 41;
    case TypeId::DateTimeOffset: return 43;
    case TypeId::Char: return 175;
    case TypeId::VarChar: return 167;
    case TypeId::Text: return 35;
    case TypeId::NChar: return 239;
    case TypeId::NVarChar: return 231;
    case TypeId::NText: return 99;
    case TypeId::Binary: return 173;
    case TypeId::VarBinary: return 165;
    case TypeId::Image: return 34;
    case TypeId::UniqueIdentifier: return 36;
    case TypeId::Timestamp: return 189;
    case TypeId::Xml: return 241;
    case TypeId::SqlVariant: return 98;
  }
  return 56;
}

}  // namespace tds
