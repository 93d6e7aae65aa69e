#pragma once
// The creation of destination tables that tables sessions use: a table from the current source
// item (a table's structure, or the columns of a query's result) in the context's target, its
// indexes after the item's rows are loaded.
#include <memory>

#include "db/UTableInfo.h"
#include "session/USessionDatabases.h"

namespace quarrow {

class TCreateDestTableCommand;
class TSourceOptions;

// The column=SQL type list of a query source's result in the command's target (the source is
// prepared for it, which runs its query).
TNameValueList QuerySourceColumnTypes(TCreateDestTableCommand& command, TSourceOptions& source);

std::unique_ptr<TDestTableCreation> NewCommandDestTableCreation(TRunContext& context);

}  // namespace quarrow
