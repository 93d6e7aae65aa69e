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

std::string TDBReader::BadFileName() const { return BadFileFolder() + "/" + LowerCase(TableName) + "_bad.csv"; }

}  // namespace quarrow
