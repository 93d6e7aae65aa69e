#pragma once
// A statement, logon or bulk copy the database refused or could not finish. The message reads as
// before (every server message, numbered); the facts a caller decides on travel with it: the
// server's error number, severity and state of the main message, and whether the connection is
// gone (a refused statement leaves it usable, a lost one does not). SQLite's errors carry its
// primary and extended result codes and whether the database file cannot be used any more.
#include <stdexcept>
#include <string>

namespace quarrow {

struct TDatabaseErrorFacts {
  int Number = 0;    // the server's error number (2627 duplicate key); 0 when only the client spoke
  int Severity = 0;  // the highest severity among the messages
  int State = 0;
  std::string ServerMessage;  // the main message's own text, without number
  // The line of the statement text (a SQL Server batch) the main message names, from 1; 0 when
  // the database does not say.
  int Line = 0;
  bool ConnectionLost = false;
  // SQLite: the extended result code (SQLITE_IOERR_READ) and its primary code (SQLITE_IOERR, the
  // low 8 bits); 0 for other databases.
  int ResultCode = 0;
  int ExtendedResultCode = 0;
  // SQLite: the file is damaged, not a database, or cannot be read or written (SQLITE_CORRUPT,
  // SQLITE_NOTADB, SQLITE_IOERR, SQLITE_CANTOPEN); going on with it is pointless.
  bool DatabaseUnusable = false;
};

class EDatabaseError : public std::runtime_error {
 public:
  EDatabaseError(const std::string& message, TDatabaseErrorFacts facts)
      : std::runtime_error(message), facts_(std::move(facts)) {}
  const TDatabaseErrorFacts& Facts() const { return facts_; }
  int Number() const { return facts_.Number; }
  int Severity() const { return facts_.Severity; }
  int Line() const { return facts_.Line; }
  bool ConnectionLost() const { return facts_.ConnectionLost; }
  int ResultCode() const { return facts_.ResultCode; }
  int ExtendedResultCode() const { return facts_.ExtendedResultCode; }
  bool DatabaseUnusable() const { return facts_.DatabaseUnusable; }

 private:
  TDatabaseErrorFacts facts_;
};

}  // namespace quarrow
