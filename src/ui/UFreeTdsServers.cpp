#include "ui/UFreeTdsServers.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/TextUtil.h"

namespace quarrow::ui {

std::vector<std::string> FreeTdsServerNames(std::istream& conf) {
  std::vector<std::string> names;
  std::string line;
  while (std::getline(conf, line)) {
    const std::string text = Trim(line);
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') continue;
    const std::string name = Trim(text.substr(1, text.size() - 2));
    if (name.empty() || SameText(name, "global")) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> ConfiguredFreeTdsServers() {
  std::vector<std::string> files;
  const char* conf = std::getenv("FREETDSCONF");
  files.emplace_back(conf != nullptr && *conf != '\0' ? conf : "/etc/freetds/freetds.conf");
  if (const char* home = std::getenv("HOME"); home != nullptr) files.push_back(std::string(home) + "/.freetds.conf");
  std::vector<std::string> names;
  for (const auto& file : files) {
    std::ifstream in(file);
    if (!in) continue;
    for (auto& name : FreeTdsServerNames(in)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace quarrow::ui
