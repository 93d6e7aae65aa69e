#pragma once
// The keys and indexes of a table Quarrow creates on SQL Server, fitted to what SQL Server can
// index. A key is never narrowed: the text and binary columns of a key get the bounded type their
// longest value needs, and a key the data fits no indexable type for is left out whole.
#include <cstdint>
#include <string>
#include <vector>

#include "db/UTableInfo.h"
#include "tables/UColumnProfile.h"

namespace quarrow {

// SQL Server's limits on the bytes of an index key: the primary key, clustered, takes 900;
// other (nonclustered) indexes 1700 from SQL Server 2016 on, 900 before.
constexpr int64_t kClusteredKeyBytes = 900;
constexpr int64_t kNonClusteredKeyBytes = 1700;

// Bytes a key column of SQL Server `type` takes at most; -1 for a type no index takes.
int64_t SqlServerKeyBytes(const std::string& type);

// Fits the primary key and the indexes of `info` (destination types already set) for SQL Server
// `serverMajorVersion`; `values` (may be null) are what the source columns hold. Each key or
// index left out adds a sentence to `notices` that names it and says why.
void FitKeysForSqlServer(TTableInfo& info, const TColumnProfiles* values, int serverMajorVersion,
                         std::vector<std::string>& notices);

}  // namespace quarrow
