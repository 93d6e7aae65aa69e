#pragma once
// SQL Server column types: names, declarations, sizes, and how a column is declared in the
// SQLite table behind it (a declaration whose affinity keeps the stored form untouched and from
// which the type can be read back).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tds {

enum class TypeId {
  TinyInt, SmallInt, Int, BigInt, Bit, Decimal, Numeric, Money, SmallMoney, Float, Real,
  DateTime, SmallDateTime, DateTime2, Date, Time, DateTimeOffset,
  Char, VarChar, Text, NChar, NVarChar, NText, Binary, VarBinary, Image,
  UniqueIdentifier, Timestamp, Xml, SqlVariant
};

struct SqlType {
  TypeId id = TypeId::Int;
  int length = 0;  // characters (char types) or bytes (binary); -1 for MAX
  int precision = 0;
  int scale = 0;

  bool IsMax() const { return length == -1; }
};

// Type from its name and the numbers in parentheses (`max` true for "(max)"); nullopt when the
// name is unknown. Missing arguments take SQL Server's defaults; bad ones raise an SqlException.
std::optional<SqlType> MakeSqlType(std::string_view name, const std::vector<int>& args, bool max);
std::string TypeName(TypeId id);
// "nvarchar(50)", "nvarchar(max)", "decimal(10,2)", "datetime2(7)", "int".
std::string TypeDeclaration(const SqlType& type);
std::string SqliteDeclaration(const SqlType& type);
std::optional<SqlType> FromSqliteDeclaration(std::string_view decl);

bool IsCharType(TypeId id);      // char, varchar, text
bool IsNCharType(TypeId id);     // nchar, nvarchar, ntext, xml
bool IsStringType(TypeId id);
bool IsBinaryType(TypeId id);    // binary, varbinary, image, timestamp
bool IsIntegerType(TypeId id);
bool IsExactNumeric(TypeId id);  // decimal, numeric, money, smallmoney
bool IsTemporal(TypeId id);
bool IsFixedLength(TypeId id);   // char, nchar, binary

// sys.columns max_length: bytes, -1 for MAX, 16 for text/ntext/image.
int MaxLengthBytes(const SqlType& type);
// Precision and scale as sys.columns reports them.
int ReportedPrecision(const SqlType& type);
int ReportedScale(const SqlType& type);
int SystemTypeId(TypeId id);

}  // namespace tds
