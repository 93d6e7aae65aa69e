#pragma once
// "--dry-run": a session resolved item by item against both databases (tables, columns, field
// map, load type and key, the tables it would create) and printed as a plan. Nothing is written:
// no table is created, no row sent, no bad-row file opened.
#include <ostream>
#include <string>

namespace quarrow {

class TConvertSessionObjectFactory;
class TRunContext;

// Prints the plan of `sessionFile`, resolved against the databases of `context`, to `out`; false
// when an item cannot be resolved (its reason is in the plan).
bool PlanSessionFile(const TConvertSessionObjectFactory& factory, TRunContext& context, const std::string& sessionFile,
                     bool strictColumnNames, std::ostream& out);

}  // namespace quarrow
