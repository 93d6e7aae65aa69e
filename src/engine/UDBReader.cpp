#include "engine/UDBReader.h"

#include "engine/UBadFileCreator.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string TDBReader::Desc() const {
  if (SourceType != "Table") {
    if (Sql.size() <= 256) return "From Query: " + Sql;
    return "From Query: " + Sql.substr(0, 40) + "   ......   " + Sql.substr(Sql.size() - 20);
  }
  return "From Table: " + (SchemaName.empty() ? TableName : SchemaName + "." + TableName);
}

namespace {

// A source table's name as a file name in the bad-row folder: a name is the database's to choose,
// so separators, control characters and a leading dot never lead the file elsewhere.
std::string BadFileStem(const std::string& tableName) {
  if (tableName.empty()) return "query";
  std::string stem = LowerCase(tableName);
  for (char& c : stem) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  if (stem.front() == '.') stem.front() = '_';
  return stem;
}

}  // namespace

std::string TDBReader::BadFileName() const { return BadFileFolder() + "/" + BadFileStem(TableName) + "_bad.csv"; }

}  // namespace quarrow
