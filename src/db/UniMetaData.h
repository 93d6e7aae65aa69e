#pragma once
// Catalogue rows of a connection by kind ("Tables", "Columns", "Indexes", "IndexColumns"), with the
// same column names for every provider: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE,
// COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, DEFAULT_VALUE,
// INDEX_NAME, UNIQUE. Names restricting the rows go to the database as parameters, never as text.
#include <string>
#include <vector>

#include "db/UTableInfo.h"

namespace quarrow {

class TUniConnection;

struct TMetaDataRestrictions {
  std::string schema;
  std::string table;
  std::string tableType;  // "TABLE" or "VIEW" for kind "Tables"
};

std::vector<TNameValueList> ReadMetaData(TUniConnection& connection, const std::string& kind,
                                         const TMetaDataRestrictions& restrictions);

}  // namespace quarrow
