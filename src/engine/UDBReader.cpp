#include "engine/UDBReader.h"

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string TDBReader::Desc() const {
  if (SourceType != "Table") {
    if (Sql.size() <= 256) return "From Query: " + Sql;
    return "From Query: " + Sql.substr(0, 40) + "   ......   " + Sql.substr(Sql.size() - 20);
  }
  return "From Table: " + (SchemaName.empty() ? TableName : SchemaName + "." + TableName);
}

std::string TDBReader::BadFileName() const {
  std::string folder = MyDocumentsFolder() + "/Quarrow";
  if (!DirectoryExists(folder)) CreateFolder(folder, 0755);
  return folder + "/" + LowerCase(TableName) + "_bad.csv";
}

}  // namespace quarrow
