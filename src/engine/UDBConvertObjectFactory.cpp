#include "engine/UDBConvertObjectFactory.h"

#include <stdexcept>

#include "base/URttiUtil.h"
#include "db/UDBKindNames.h"
#include "db/UniConnection.h"

namespace quarrow {

std::string TDBConvertObjectFactory::GetDBKind() const {
  if (Connection == nullptr) throw std::runtime_error("TDBConvertObjectFactory has no connection");
  return NormalizeDBType(Connection->ProviderName);
}

std::unique_ptr<TUniDBReader> TDBConvertObjectFactory::CreateReader(const TLoadSettings& settings, TLogger* log) const {
  std::unique_ptr<TUniDBReader> reader;
  if (Connection != nullptr && GetDBKind() == "DB2") {
    auto created = CheckedCast<TDBReader>(TRttiUtil::CreateObject(GetDBClassName("DB2", "Reader")), "TObject",
                                          "TDBReader");
    reader = CheckedCast<TUniDBReader>(std::move(created), "TDBReader", "TUniDBReader");
  } else {
    reader = std::make_unique<TUniDBReader>();
  }
  if (Connection != nullptr) reader->SetConnection(Connection);
  reader->SetFetchRows(settings.FetchRows);
  reader->Log = log;
  return reader;
}

std::unique_ptr<TUniDBWriter> TDBConvertObjectFactory::CreateWriter(const TLoadSettings& settings, TLogger* log) const {
  auto writer =
      CheckedCast<TDBWriter>(TRttiUtil::CreateObject(GetDBClassName(GetDBKind(), "Writer")), "TObject", "TDBWriter");
  auto uniWriter = CheckedCast<TUniDBWriter>(std::move(writer), "TDBWriter", "TUniDBWriter");
  uniWriter->Connection = Connection;
  uniWriter->Log = log;
  uniWriter->SetLoadSettings(settings);
  return uniWriter;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(std::string_view kind) {
  return CheckedCast<TDateFormatParser>(TRttiUtil::CreateObject(GetDBClassName(kind, "DateFormatParser")), "TObject",
                                        "TDateFormatParser");
}

}  // namespace quarrow
