#pragma once
// The creation of destination tables that tables sessions use: a table from the current source
// item (a table's structure, or the columns of a query's result) in the context's target, its
// indexes after the item's rows are loaded.
#include <memory>

#include "session/USessionDatabases.h"

namespace quarrow {

std::unique_ptr<TDestTableCreation> NewCommandDestTableCreation(TRunContext& context);

}  // namespace quarrow
