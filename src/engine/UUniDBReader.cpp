#include "engine/UUniDBReader.h"

#include <cstdio>

#include "base/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr int kFetchBlock = 50;

bool IsHexKind(TFieldType type) { return type == TFieldType::Bytes || type == TFieldType::VarBytes; }

// The large-object kinds whose values may go to files (VarBytes is shown as hexadecimal instead).
bool IsUnloadableKind(TFieldType type) {
  switch (type) {
    case TFieldType::Blob:
    case TFieldType::Graphic:
    case TFieldType::OraBlob:
    case TFieldType::Memo:
    case TFieldType::FmtMemo:
    case TFieldType::OraClob:
    case TFieldType::WideMemo: return true;
    default: return false;
  }
}

std::string EightDigits(long long value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.8lld", value);
  return digits;
}

}  // namespace

TUniDBReader::TUniDBReader() : query_(std::make_unique<TUniQuery>()) {
  query_->UniDirectional = true;
  query_->QueryRecCount = true;
  query_->SetFetchRows(kFetchBlock);
  script_.DataSet = query_.get();
  script_.OnError = [this](const std::string& statement, const std::string& message) { ScriptError(statement, message); };
}

void TUniDBReader::SetConnection(TUniConnection* connection) {
  query_->Connection = connection;
  script_.Connection = connection;
  query_->QueryRecCount = true;
  helper_ = TDBObjectFactory::CreateDBHelper(NormalizeDBType(connection->ProviderName));
}

void TUniDBReader::ScriptError(const std::string& statement, const std::string& message) {
  (Log != nullptr ? *Log : TLog::Global()).Debug("Script Error: " + statement + "\r\n" + message);
  TLog::GetLogger("cmdline").Error("Run sql error: " + statement + "\r\n" + message);
}

void TUniDBReader::ReplaceQuery() {
  auto fresh = std::make_unique<TUniQuery>(query_->Connection);
  fresh->QueryRecCount = query_->QueryRecCount;
  fresh->SetFetchRows(kFetchBlock);
  query_ = std::move(fresh);
  script_.DataSet = query_.get();
}

void TUniDBReader::FillFieldNames() {
  if (!FieldNames.empty()) return;
  for (const auto& field : query_->Fields()) FieldNames.push_back(field.name);
}

void TUniDBReader::Open() {
  TLogger& log = (Log != nullptr ? *Log : TLog::Global());
  log.Debug("TUniDBReader.Open");
  log.Debug(Sql);
  query_->Close();
  ReplaceQuery();
  std::string lower = LowerCase(Sql);
  query_->UniDirectional = lower.find("declare ") == std::string::npos;
  query_->QueryRecCount = lower.find(" pivot") == std::string::npos && lower.find(" unpivot") == std::string::npos;
  script_.Execute(Sql);
  FillFieldNames();
  texts_.assign(static_cast<size_t>(query_->FieldCount()), std::string());
  CalcRecordCount();
  recordIndex_ = 1;
}

void TUniDBReader::OpenFirst(int rows) {
  if (SourceType == "Query") {
    Open();
    return;
  }
  if (helper_) Sql = helper_->GetLimitSql(Sql, rows);
  TLogger& log = (Log != nullptr ? *Log : TLog::Global());
  log.Debug("TUniDBReader.OpenFirst");
  log.Debug(Sql);
  query_->Close();
  query_->UniDirectional = true;
  query_->SQL = Sql;
  // Sampling is a courtesy to the pages and the format detection: a statement that fails here
  // fails again, with its message, when the conversion opens the reader.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      query_->Open();
      break;
    } catch (const std::exception& error) {
      if (Trim(error.what()) != "Invalid expression") break;
    }
  }
  FillFieldNames();
  texts_.assign(static_cast<size_t>(query_->Active() ? query_->FieldCount() : 0), std::string());
  CalcRecordCount();
}

void TUniDBReader::Close() {
  FieldNames.clear();
  query_->Close();
  recordCount_ = 0;
}

void TUniDBReader::CalcRecordCount() {
  // A query opened without its count statement knows only the records read so far: it is
  // counted on its own instead, or the count stays unknown.
  if (query_->QueryRecCount && (helper_ == nullptr || helper_->CanUseDatasetRecordCount(query_->Connection, Sql))) {
    try {
      recordCount_ = query_->RecordCount();
      return;
    } catch (const std::exception&) {
    }
  }
  CountByQuery();
}

void TUniDBReader::CountByQuery() {
  std::string statement = "select count(1) from (" + Sql + ") a";
  try {
    TUniQuery count(query_->Connection);
    count.SQL = statement;
    count.Open();
    recordCount_ = StrToInt(count.AsString(0));
  } catch (const std::exception& error) {
    (Log != nullptr ? *Log : TLog::Global()).Debug("count query error: " + statement + "\r\n" + error.what());
    recordCount_ = -1;
  }
}

void TUniDBReader::GotoIndex(int index) {
  (Log != nullptr ? *Log : TLog::Global()).Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(index) +
                       ", self index: " + std::to_string(recordIndex_) + ", RecNo: " + std::to_string(query_->RecNo()));
  if (index == 1 && recordIndex_ != 1) {
    if (!query_) throw std::runtime_error("Query is nil");
    if (!query_->Active()) throw std::runtime_error("Query is not active");
    if (query_->Eof()) throw std::runtime_error("Query is end");
  }
  while (recordIndex_ < index && HasNext()) Next();
}

void TUniDBReader::Next() {
  ++recordIndex_;
  query_->Next();
}

std::string_view TUniDBReader::FieldText(int column, bool unload) {
  if (query_->IsNull(column)) return {};
  TFieldType type = query_->Field(column).type;
  if (IsHexKind(type)) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string_view bytes = query_->AsString(column);
    std::string& text = texts_[static_cast<size_t>(column)];
    text.resize(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      text[2 * i] = kDigits[b >> 4];
      text[2 * i + 1] = kDigits[b & 0x0F];
    }
    return text;
  }
  if (unload && IsUnloadableKind(type)) return UnloadBlob(column);
  // Dates and times come as the source stored them: SQLite keeps them as text, and rewriting
  // them here would drop fractions and offsets before the writer parses them.
  return query_->AsString(column);
}

std::string_view TUniDBReader::UnloadBlob(int column) {
  const TLobFileOptions* options = LobOptions;
  if (options == nullptr || !options->ToSeparateFile) return query_->AsString(column);
  std::string folder = options->PrepareFolder(recordIndex_);
  std::string& name = texts_[static_cast<size_t>(column)];
  name = folder + "/" + EightDigits(recordIndex_) + "." + query_->Field(column).name + ".blob";
  WriteFileAtomically(name, query_->AsString(column));
  return name;
}

}  // namespace quarrow
