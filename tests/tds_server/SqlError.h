#pragma once
// An error as SQL Server reports it: number, severity, state and text, and how far it reaches.
#include <string>

namespace tds {

enum class ErrorScope {
  Statement,  // the statement fails, the batch goes on
  Batch,      // the rest of the batch is skipped
  Transaction // the batch is skipped and the open transaction rolled back
};

struct SqlError {
  int number = 0;
  int severity = 16;
  int state = 1;
  std::string message;
  ErrorScope scope = ErrorScope::Statement;
  int line = 0;  // line of the batch the failing statement starts on; 0 until the session knows it
};

inline SqlError StatementError(int number, std::string message, int severity = 16, int state = 1) {
  return SqlError{number, severity, state, std::move(message), ErrorScope::Statement};
}
inline SqlError BatchError(int number, std::string message, int severity = 16, int state = 1) {
  return SqlError{number, severity, state, std::move(message), ErrorScope::Batch};
}
// A value that cannot be converted (245, 8114, 241): since SQL Server 2005 such an error ends the
// batch and rolls back the open transaction, whatever XACT_ABORT says.
inline SqlError ConversionError(int number, std::string message) {
  return SqlError{number, 16, 1, std::move(message), ErrorScope::Transaction};
}

// Thrown through the engine; carries the error to the connection, which reports it.
struct SqlException {
  SqlError error;
};

[[noreturn]] inline void Raise(SqlError error) { throw SqlException{std::move(error)}; }

inline SqlError SyntaxError(const std::string& near) {
  return BatchError(102, "Incorrect syntax near '" + near + "'.", 15);
}
inline SqlError InvalidObject(const std::string& name) {
  return BatchError(208, "Invalid object name '" + name + "'.", 16);
}

}  // namespace tds
