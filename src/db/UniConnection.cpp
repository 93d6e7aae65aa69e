/*
 * Keeps one provider session behind a connection's settings: Open builds it from the public
 * fields, Close drops it, and the transaction, statement and version calls reach it through
 * Session, which raises while closed. Only changes to session_ and Cancel take cancelMutex_.
 */
#include "db/UniConnection.h"

#include <stdexcept>

namespace quarrow {

TUniConnection::~TUniConnection() = default;

void TUniConnection::Open() {
  if (session_) return;
  TConnectSettings settings{Server, Port, Database, Username, Password, SpecificOptions, LoginTimeout, QueryTimeout};
  // The session is opened before the lock is taken, so a slow login does not hold up Cancel;
  // versionText_ is cleared because the settings may differ from the last open.
  std::unique_ptr<ProviderSession> session = OpenProviderSession(ProviderName, settings);
  std::lock_guard lock(cancelMutex_);
  session_ = std::move(session);
  versionText_.clear();
}

void TUniConnection::Close() {
  // The session leaves session_ under the lock but is destroyed when closing goes out of scope,
  // after the lock is released.
  std::unique_ptr<ProviderSession> closing;
  {
    std::lock_guard lock(cancelMutex_);
    closing = std::move(session_);
  }
}

void TUniConnection::Cancel() {
  std::lock_guard lock(cancelMutex_);
  if (session_) session_->Cancel();
}

void TUniConnection::SetQueryTimeout(int seconds) {
  QueryTimeout = seconds;
  if (session_) session_->SetQueryTimeout(seconds);
}

ProviderSession& TUniConnection::Session() const {
  if (!session_) throw std::runtime_error("Connection is not opened");
  return *session_;
}

void TUniConnection::AssignSettings(const TUniConnection& other) {
  ProviderName = other.ProviderName;
  LoginPrompt = other.LoginPrompt;
  Server = other.Server;
  Port = other.Port;
  Database = other.Database;
  Username = other.Username;
  Password = other.Password;
  SpecificOptions = other.SpecificOptions;
  LoginTimeout = other.LoginTimeout;
  QueryTimeout = other.QueryTimeout;
}

void TUniConnection::StartTransaction() { Session().Begin(); }
void TUniConnection::Commit() { Session().Commit(); }
// Unlike Commit, a closed connection does not raise here; there is nothing to roll back.
void TUniConnection::Rollback() {
  if (session_) session_->Rollback();
}
bool TUniConnection::TransactionSurvived() { return Session().TransactionSurvived(); }
bool TUniConnection::InTransaction() const { return session_ && session_->InTransaction(); }

int64_t TUniConnection::ExecSQL(const std::string& sql, const std::vector<TParam>& params) {
  // Every row the statement returns is read and dropped before RowsAffected is asked.
  auto cursor = Session().Execute(sql, params);
  if (cursor) {
    while (cursor->Next()) {
    }
  }
  return Session().RowsAffected();
}

std::string TUniConnection::ServerVersionText() const {
  if (!session_) return {};
  if (versionText_.empty()) versionText_ = session_->ServerVersion();
  return versionText_;
}

// Example: user app, server host, port 1433 and no database give "app@host:1433:", and the final
// colon is dropped to "app@host:1433".
std::string ConnectionDescription(const TUniConnection& c) {
  std::string text;
  if (!c.Username.empty()) text += c.Username + "@";
  if (!c.Server.empty()) text += c.Server + ":";
  if (c.Port > 0) text += std::to_string(c.Port) + ":";
  if (!c.Database.empty()) text += c.Database;
  if (!text.empty() && text.back() == ':') text.pop_back();
  return text;
}

}  // namespace quarrow
