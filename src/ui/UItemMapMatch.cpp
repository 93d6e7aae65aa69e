#include "ui/UItemMapMatch.h"

#include <algorithm>

#include "session/UDestSetContainOptions.h"
#include "session/UItemMapItem.h"
#include "session/USourceSetChoiceOptions.h"
#include "tables/UTableCreator.h"

namespace quarrow::ui {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return !name.empty() && std::find(list.begin(), list.end(), name) != list.end();
}

// "dir/orders.csv" is "orders".
std::string BareName(const std::string& source) {
  std::string name = source;
  const size_t folder = name.find_last_of("/\\");
  if (folder != std::string::npos) name = name.substr(folder + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

}  // namespace

std::string CreatedTableName(const TSourceSetChoiceOptions& choice, const std::string& source) {
  return TDestSetContainOptions::SafeName(choice.NewTableNameFor(source));
}

std::string MatchDestItem(const std::string& source, const std::vector<std::string>& tables,
                          const TSourceSetChoiceOptions& choice, const TTableCreator* creator) {
  std::vector<std::string> candidates{BareName(source), CreatedTableName(choice, source)};
  if (creator != nullptr) candidates.push_back(creator->CleanTableName(source));
  for (const std::string& name : candidates) {
    if (Contains(tables, name)) return name;
  }
  return std::string(kToBeCreated);
}

}  // namespace quarrow::ui
