#include "db/SqliteFieldTypes.h"

#include <utility>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

TFieldType Widen(TFieldType type, bool unicode) {
  if (!unicode) return type;
  switch (type) {
    case TFieldType::String: return TFieldType::WideString;
    case TFieldType::Memo: return TFieldType::WideMemo;
    case TFieldType::FixedChar: return TFieldType::FixedWideChar;
    default: return type;
  }
}

}  // namespace

TFieldType SqliteFieldType(std::string_view declaredType, bool unicode) {
  // The name without its size ("VARCHAR(20)" -> "varchar"), blanks folded.
  std::string name = LowerCase(Trim(declaredType.substr(0, declaredType.find('('))));
  bool sized = declaredType.find('(') != std::string_view::npos;
  static const std::pair<std::string_view, TFieldType> kTable[] = {
      {"integer", TFieldType::Largeint},   {"int", TFieldType::Largeint},
      {"bigint", TFieldType::Largeint},    {"int8", TFieldType::Largeint},
      {"unsigned big int", TFieldType::Largeint},
      {"mediumint", TFieldType::Integer},  {"smallint", TFieldType::Smallint},
      {"int2", TFieldType::Smallint},      {"tinyint", TFieldType::Smallint},
      {"boolean", TFieldType::Boolean},    {"bool", TFieldType::Boolean},
      {"bit", TFieldType::Boolean},        {"real", TFieldType::Float},
      {"double", TFieldType::Float},       {"double precision", TFieldType::Float},
      {"float", TFieldType::Float},        {"numeric", TFieldType::FMTBcd},
      {"decimal", TFieldType::FMTBcd},     {"money", TFieldType::Currency},
      {"currency", TFieldType::Currency},  {"char", TFieldType::FixedChar},
      {"character", TFieldType::FixedChar}, {"nchar", TFieldType::FixedWideChar},
      {"native character", TFieldType::FixedWideChar},
      {"varchar", TFieldType::String},     {"varying character", TFieldType::String},
      {"nvarchar", TFieldType::WideString}, {"text", TFieldType::Memo},
      {"clob", TFieldType::Memo},          {"ntext", TFieldType::WideMemo},
      {"blob", TFieldType::Blob},          {"image", TFieldType::Blob},
      {"binary", TFieldType::Bytes},       {"varbinary", TFieldType::VarBytes},
      {"date", TFieldType::Date},          {"time", TFieldType::Time},
      {"datetime", TFieldType::DateTime},  {"timestamp", TFieldType::TimeStamp},
      {"guid", TFieldType::Guid},          {"uniqueidentifier", TFieldType::Guid},
  };
  for (const auto& [known, type] : kTable) {
    if (name == known) {
      // A character type without a size can hold text of any length.
      if (!sized && (type == TFieldType::String || type == TFieldType::WideString)) {
        return Widen(type == TFieldType::WideString ? TFieldType::WideMemo : TFieldType::Memo, unicode);
      }
      return Widen(type, unicode);
    }
  }
  // SQLite's affinity rules, in their order.
  if (name.find("int") != std::string::npos) return TFieldType::Largeint;
  if (name.find("char") != std::string::npos || name.find("clob") != std::string::npos ||
      name.find("text") != std::string::npos) {
    return Widen(TFieldType::Memo, unicode);
  }
  if (name.empty() || name.find("blob") != std::string::npos) return TFieldType::Blob;
  if (name.find("real") != std::string::npos || name.find("floa") != std::string::npos ||
      name.find("doub") != std::string::npos) {
    return TFieldType::Float;
  }
  return TFieldType::FMTBcd;
}

}  // namespace quarrow
