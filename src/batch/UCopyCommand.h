#pragma once
// One-line copies become the sessions a saved file would hold (.uld, .ulq or .ula), composed
// from the copy's keys in memory and run by the same runner as session files. A one-table copy
// into a table that does not exist yet first runs a "Struct Only" tables session that creates it
// from its source, as tables sessions create their "To Be Created" tables.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/UCopyRequest.h"

namespace quarrow {

class TConvertSession;
class TConvertSessionObjectFactory;
class TRunContext;
class TDBDictionary;
class TDBLogonOption;

// One session of a copy: its convert type and the keys of its main section.
struct TCopySession {
  std::string ConvertType;
  std::vector<std::pair<std::string, std::string>> Keys;
  // One-table sessions take the source columns into the destination columns of their names.
  bool MapByNames = false;
  // The session that save= keeps (a creation step before it is not kept).
  bool Saved = false;
  // For the log: "orders -> dbo.orders (Upsert on id)".
  std::string Description;
};

// Checks the copy's names against both databases (source tables, destination tables and their
// columns, the update key) and returns the sessions to run, in order. A name that does not fit
// raises an error that names it as the user wrote it.
std::vector<TCopySession> PlanCopy(const TCopyRequest& request, TDBDictionary& source, TDBDictionary& target);

// The session of one step, bound to `context`, its models read from the keys and refreshed from
// the context's databases.
std::unique_ptr<TConvertSession> BuildCopySession(const TConvertSessionObjectFactory& factory, const TCopySession& step,
                                                 TRunContext* context);

// Writes `session` as a new file at `path` together with both logons, readable by its owner
// only, so that "quarrow session=<path>" runs the same copy.
void SaveCopySession(TConvertSession& session, const std::string& path, TDBLogonOption* source, TDBLogonOption* target);

}  // namespace quarrow
