#pragma once
// The SQL Server provider of the data-access layer, on FreeTDS db-lib (TDS 7.4, UTF-8).
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "db/DataProvider.h"

namespace quarrow {

// Logs in to `settings.server` (and port); empty user and password select integrated login.
std::unique_ptr<ProviderSession> OpenMsSqlSession(const TConnectSettings& settings);

// Batches of a script: the text between lines that hold only "GO" (any case).
std::vector<std::string> SplitGoBatches(const std::string& script);

// ":name" parameter references turned into "@name", leaving strings, quoted names and comments
// alone; the names in `emptyTexts` become the literal N'' instead.
std::string ColonParamsToAt(const std::string& sql,
                            const std::vector<std::pair<std::string, std::string>>& inlined = {});

// A batch that is one SELECT and nothing else (no second statement, no SELECT INTO) only reads,
// so it may be described first and run in another form.
struct TLoneSelect {
  std::string text;     // the statement, without a closing semicolon
  std::string rows;     // the statement as a derived table takes it: without the ORDER BY it ends
                        // with, unless TOP or OFFSET needs that ORDER BY to choose the rows
  std::string orderBy;  // the list of that ORDER BY, empty when there is none
};
std::optional<TLoneSelect> LoneSelect(const std::string& sql);

}  // namespace quarrow
