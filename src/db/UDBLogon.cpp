#include "db/UDBLogon.h"

#include <stdexcept>

#include "app/UErrorReport.h"
#include "app/URttiUtil.h"
#include "db/UDBHelper.h"
#include "db/UDBLogonForm.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"

namespace quarrow {

namespace {

std::string ProviderClassWord(const std::string& kind) {
  std::string normal = NormalizeDBType(kind);
  static const std::pair<const char*, const char*> kWords[] = {
      {"Postgres", "PostgreSQL"}, {"Mysql", "MySQL"}, {"MsSql", "SQLServer"}, {"Sqlite", "SQLite"}, {"Dbf", "DBF"}};
  for (const auto& [from, to] : kWords) {
    if (normal == from) return to;
  }
  return normal;
}

}  // namespace

TDBLogon::TDBLogon(const std::string& dbKind) : dbType_(dbKind) {
  std::string word = ProviderClassWord(dbKind);
  provider_ = CheckedCast<TUniProvider>(TRttiUtil::CreateComponent(word + "UniProvider.T" + word + "UniProvider", nullptr),
                                        "TComponent", "TUniProvider");
  connection_ = TDBObjectFactory::CreateConnection(dbKind);
  logonOption_ = TDBObjectFactory::CreateLogonOption(dbKind);
  logonOption_->InitConnection(*connection_);
}

TDBLogon::~TDBLogon() {
  logonForm_.reset();
  logonOption_.reset();
  provider_.reset();
  connection_.reset();
}

TDBLogonForm& TDBLogon::GetLogonForm() {
  if (!logonForm_) logonForm_ = TDBObjectFactory::CreateLogonForm(dbType_);
  return *logonForm_;
}

bool TDBLogon::FinishLogon() {
  bool connected = connection_->Connected();
  logonOption_->AfterConnect(*connection_);
  return connected;
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
  logonOption_->LoadFromIni(fileName, section);
  logonOption_->WriteToConnections(*connection_, nullptr);
  if (logonOption_->UseSSH) {
    throw std::runtime_error("Can not via ini login database " + connection_->Database +
                             ". At SSH connect: SSH tunnels are not available in this build");
  }
  try {
    connection_->Close();
    connection_->Open();
  } catch (const std::exception& error) {
    throw std::runtime_error("Can not via ini login database " + connection_->Database + ". " + error.what());
  }
  return FinishLogon();
}

bool TDBLogon::LogonFromCmd(const TCmdParams& params) {
  logonOption_->LoadFromParams(params);
  logonOption_->WriteToConnections(*connection_, nullptr);
  try {
    connection_->Close();
    connection_->Open();
  } catch (const std::exception& error) {
    throw std::runtime_error("Can not via cmd login database " + connection_->Database + ". " + error.what());
  }
  return FinishLogon();
}

void TDBLogon::Logoff() { connection_->Close(); }

void TDBLogon::SetDatabase(const std::string& name) {
  if (connection_->ProviderName == "MySQL") connection_->Database = name;
}

bool TDBLogon::CheckConnection() {
  std::string testSql = TDBObjectFactory::CreateDBHelper(connection_->ProviderName)->GetTestSql();
  bool alive;
  if (testSql.empty()) {
    alive = connection_->Connected();
  } else {
    try {
      TUniQuery query(connection_.get());
      query.SQL = testSql;
      query.Open();
      alive = true;
    } catch (const std::exception&) {
      alive = false;
    }
  }
  if (alive) return true;
  try {
    connection_->Close();
    connection_->Open();
  } catch (const std::exception& error) {
    ShowErrorReport(error.what());
  }
  return connection_->Connected();
}

std::string TDBLogon::GetConnectionDescription() const {
  return logonOption_->GetConnectionDescription(*connection_);
}

}  // namespace quarrow
