#pragma once
// How the item map pairs a source table with a target table on its own: the source's name as
// it stands (without folder part and extension), else the name a run creates the table under,
// else the name the target's table creator makes of it; "To Be Created" when the target has none
// of these. Names are compared exactly.
#include <string>
#include <vector>

namespace quarrow {
class TSourceSetChoiceOptions;
class TTableCreator;
}  // namespace quarrow

namespace quarrow::ui {

// The name a tables-to-tables run gives the table it creates for source table `source`.
std::string CreatedTableName(const TSourceSetChoiceOptions& choice, const std::string& source);

// The destination proposed for `source` among `tables`; `creator` is the target's (may be null).
std::string MatchDestItem(const std::string& source, const std::vector<std::string>& tables,
                          const TSourceSetChoiceOptions& choice, const TTableCreator* creator);

}  // namespace quarrow::ui
