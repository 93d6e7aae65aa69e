#pragma once
// Reads a batch's tokens into statements: where each statement ends, and what it says. Syntax
// errors are SQL Server's (102, and the numbers SQL Server gives a statement it cannot compile);
// T-SQL this server knowingly lacks is error 50000 with a message that says so. Nothing here looks
// at the database: names are checked when the statement runs.
#include <string>
#include <vector>

#include "Lexer.h"
#include "Statements.h"

namespace tds {

class Parser {
 public:
  // `tokens` end with kEndPadding End tokens, as Tokenize makes them.
  explicit Parser(const std::vector<Token>& tokens) : toks_(tokens) {}

  // The first token from `from` that is not a ";" between statements, or `end`.
  size_t SkipSeparators(size_t from, size_t end) const;
  // The token after the statement that starts at `start`.
  size_t StatementEnd(size_t start) const;
  // The statement of tokens [begin, end).
  Statement Parse(size_t begin, size_t end) const;

  // Pieces the expression translator reads too.
  size_t SkipToMatchingParen(size_t open) const;
  bool IsStatementStart(size_t i) const;
  ObjectName ParseObjectName(size_t& i) const;
  // type [ ( n | max | p , s ) ] as SQLite's declaration of it; raises 243 for an unknown type.
  std::string TypeTextAt(size_t& i, size_t end) const;

 private:
  // Statements (Parser.cpp)
  Statement ParseBegin(size_t begin, size_t end) const;
  IfStatement ParseIf(size_t begin, size_t end) const;
  Statement ParseSet(size_t begin, size_t end) const;
  UseDatabase ParseUse(size_t begin) const;
  DbccTestHook ParseDbcc(size_t begin, size_t end) const;
  ExecProcedure ParseExec(size_t begin, size_t end) const;
  // Up to the next "," at this depth, or `end`.
  size_t ListItemEnd(size_t from, size_t end) const;

  // Definitions (ParseDefinitions.cpp)
  Statement ParseCreate(size_t begin, size_t end) const;
  CreateTable ParseCreateTable(size_t begin, size_t end) const;
  CreateIndex ParseCreateIndex(size_t begin) const;
  Statement ParseDrop(size_t begin, size_t end) const;
  AlterTable ParseAlter(size_t begin) const;
  TruncateTable ParseTruncate(size_t begin, size_t end) const;

  // Data changes and queries (ParseDataChanges.cpp)
  Insert ParseInsert(size_t begin, size_t end) const;
  Update ParseUpdate(size_t begin, size_t end) const;
  Delete ParseDelete(size_t begin, size_t end) const;
  InsertBulk ParseInsertBulk(size_t begin, size_t end) const;
  Select ParseSelect(size_t begin, size_t end) const;

  const std::vector<Token>& toks_;
};

}  // namespace tds
