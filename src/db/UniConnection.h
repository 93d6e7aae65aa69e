#pragma once
// A database connection of the data-access layer: which provider, where, who, and the
// provider-specific options. Opening it opens a session of its provider.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/UObject.h"
#include "db/DataProvider.h"

namespace quarrow {

class TUniConnection : public TObject {
 public:
  ~TUniConnection() override;

  std::string ProviderName;
  bool LoginPrompt = false;
  std::string Server;
  int Port = 0;
  std::string Database;
  std::string Username;
  std::string Password;
  // Provider options as "name=value" entries.
  std::vector<std::string> SpecificOptions;
  int LoginTimeout = 15;
  // Seconds a statement may take; 0 waits for ever.
  int QueryTimeout = 0;

  // Takes where, who and how of `other` (not its session): a second connection like it.
  void AssignSettings(const TUniConnection& other);
  void Open();
  // Sets QueryTimeout, also on the open session.
  void SetQueryTimeout(int seconds);
  void Close();
  bool Connected() const { return session_ != nullptr; }
  // Ends the statement running on the open session (see ProviderSession::Cancel); safe from any
  // thread, also while the connection's own thread opens or closes it.
  void Cancel();

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Whether the transaction begun here is still open on the server (see ProviderSession).
  bool TransactionSurvived();

  std::unique_ptr<ProviderBulkCopy> BeginBulkCopy(const std::string& table,
                                                  const std::vector<ProviderBulkCopy::Column>& columns,
                                                  const ProviderBulkCopy::Options& options = {}) {
    return Session().BeginBulkCopy(table, columns, options);
  }
  // Runs a statement that returns no rows; answers the rows it changed.
  int64_t ExecSQL(const std::string& sql, const std::vector<TParam>& params = {});
  // The server's full version text while connected, "" otherwise.
  virtual std::string ServerVersionText() const;

  // The open session; raises when not connected.
  ProviderSession& Session() const;

 private:
  std::unique_ptr<ProviderSession> session_;
  // Held while session_ changes and while Cancel uses it; the connection's own thread reads
  // session_ without it, since only that thread changes it.
  std::mutex cancelMutex_;
  mutable std::string versionText_;
};

// user@server:port:database with the empty parts left out and no final ":".
std::string ConnectionDescription(const TUniConnection& connection);

}  // namespace quarrow
