#include <stdexcept>

#include "db/DataProvider.h"
#include "db/MsSqlProvider.h"
#include "db/SqliteProvider.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::unique_ptr<ProviderBulkCopy> ProviderSession::BeginBulkCopy(const std::string&,
                                                                 const std::vector<ProviderBulkCopy::Column>&,
                                                                 const ProviderBulkCopy::Options&) {
  throw std::runtime_error("This database has no bulk copy");
}

std::unique_ptr<ProviderSession> OpenProviderSession(std::string_view providerName, const TConnectSettings& settings) {
  if (SameText(providerName, "SQLite")) return OpenSqliteSession(settings);
  if (SameText(providerName, "SQL Server")) return OpenMsSqlSession(settings);
  throw std::runtime_error("Provider \"" + std::string(providerName) + "\" is not available");
}

std::string OptionValue(const std::vector<std::string>& options, std::string_view name) {
  for (const auto& entry : options) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), name)) return entry.substr(eq + 1);
  }
  return {};
}

void SetOptionValue(std::vector<std::string>& options, std::string_view name, std::string_view value) {
  for (auto& entry : options) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), name)) {
      entry = std::string(name) + "=" + std::string(value);
      return;
    }
  }
  options.push_back(std::string(name) + "=" + std::string(value));
}

}  // namespace quarrow
