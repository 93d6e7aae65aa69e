#pragma once
// Data-access connections for tests: a SQLite file, and the TDS test server as SQL Server.
#include <memory>
#include <string>

#include <vector>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "support/TestConnections.h"
#include "support/TdsTestServer.h"

namespace quarrow::test {

// Created when missing unless told not to.
inline std::unique_ptr<TUniConnection> SqliteConnection(const std::string& path, bool create = true) {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = "SQLite";
  c->Database = path;
  if (create) c->SpecificOptions.push_back("ForceCreateDatabase=True");
  return c;
}

// Points a SQL Server connection at the test server's master database with its login.
inline void PointAtTestServer(TUniConnection& c, const TdsTestServer& server) {
  c.Server = "127.0.0.1";
  c.Port = server.Port();
  c.Database = "master";
  c.Username = TdsTestServer::kUser;
  c.Password = TdsTestServer::kPassword;
}

// A SQL Server connection (not opened) to the test server's master database.
inline std::unique_ptr<TUniConnection> TestServerConnection(const TdsTestServer& server) {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = "SQL Server";
  PointAtTestServer(*c, server);
  return c;
}

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, NULL as "<null>".
inline Rows QueryRows(TUniConnection& connection, const std::string& sql) {
  TUniQuery q(&connection);
  q.SQL = sql;
  q.Open();
  Rows rows;
  for (; !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int c = 0; c < static_cast<int>(q.Fields().size()); ++c) {
      row.emplace_back(q.IsNull(c) ? std::string("<null>") : std::string(q.AsString(c)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quarrow::test
