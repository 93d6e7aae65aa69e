#pragma once
// Creates the readers, writers and date parsers of one side's conversions.
#include <memory>
#include <string>
#include <string_view>

#include "base/UObject.h"
#include "engine/UDateFormatParser.h"
#include "engine/ULoadSettings.h"
#include "engine/UUniDBReader.h"
#include "engine/UUniDBWriter.h"

namespace quarrow {

class TUniConnection;
class TLogger;

class TDBConvertObjectFactory : public TObject {
 public:
  void SetConnection(TUniConnection* connection) { Connection = connection; }
  TUniConnection* GetConnection() const { return Connection; }
  // NormalizeDBType of the connection's provider name.
  std::string GetDBKind() const;
  // A plain TUniDBReader (a kind-named reader for "DB2" only), fetching the settings' block size
  // and logging to `log` (its run's logger; the global one when nullptr).
  std::unique_ptr<TUniDBReader> CreateReader(const TLoadSettings& settings, TLogger* log = nullptr) const;
  // The writer of the connection's kind, loading under `settings` and logging to `log`.
  std::unique_ptr<TUniDBWriter> CreateWriter(const TLoadSettings& settings, TLogger* log = nullptr) const;
  static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(std::string_view kind);

 private:
  TUniConnection* Connection = nullptr;  // not owned
};

}  // namespace quarrow
