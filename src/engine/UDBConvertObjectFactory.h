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

class TDBConvertObjectFactory : public TObject {
 public:
  void SetConnection(TUniConnection* connection) { Connection = connection; }
  TUniConnection* GetConnection() const { return Connection; }
  // NormalizeDBType of the connection's provider name.
  std::string GetDBKind() const;
  // A plain TUniDBReader (a kind-named reader for "DB2" only), fetching the settings' block size.
  std::unique_ptr<TUniDBReader> CreateReader(const TLoadSettings& settings) const;
  // The writer of the connection's kind, loading under `settings`.
  std::unique_ptr<TUniDBWriter> CreateWriter(const TLoadSettings& settings) const;
  static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(std::string_view kind);

 private:
  TUniConnection* Connection = nullptr;  // not owned
};

}  // namespace quarrow
