// Parsing INSERT, UPDATE, DELETE, INSERT BULK and SELECT.
#include "Parser.h"

#include <cctype>

namespace tds {

Insert Parser::ParseInsert(size_t begin, size_t end) const {
  size_t i = begin + 1;
  if (toks_[i].Is("INTO")) ++i;
  Insert statement;
  statement.table = ParseObjectName(i);
  if (toks_[i].IsPunct("(")) {
    std::vector<std::string> columns;
    const size_t close = SkipToMatchingParen(i);
    for (size_t j = i + 1; j < close; ++j) {
      if (toks_[j].IsPunct(",")) continue;
      if (toks_[j].kind != Token::Name) Raise(SyntaxError(toks_[j].text));
      columns.push_back(toks_[j].text);
    }
    statement.columns = std::move(columns);
    i = close + 1;
  }
  if (toks_[i].Is("VALUES")) {
    statement.source = Insert::Source::Values;
    ++i;
    while (i < end && toks_[i].IsPunct("(")) {
      const size_t close = SkipToMatchingParen(i);
      std::vector<Insert::Value> row;
      size_t j = i + 1;
      while (j < close) {
        const size_t valueEnd = ListItemEnd(j, close);
        row.push_back(Insert::Value{{j, valueEnd}, valueEnd == j + 1 && toks_[j].Is("DEFAULT")});
        j = valueEnd + 1;
      }
      statement.rows.push_back(std::move(row));
      i = close + 1;
      if (i < end && toks_[i].IsPunct(",")) ++i;
    }
  } else if (toks_[i].Is("SELECT")) {
    statement.source = Insert::Source::Select;
    statement.select = {i, end};
    statement.selectText = toks_[i].text;
  } else if (toks_[i].Is("DEFAULT") && toks_[i + 1].Is("VALUES")) {
    statement.source = Insert::Source::DefaultValues;
  } else {
    Raise(SyntaxError(toks_[i].text));
  }
  return statement;
}

Update Parser::ParseUpdate(size_t begin, size_t end) const {
  size_t i = begin + 1;
  if (toks_[i].Is("TOP")) Raise(BatchError(50000, "UPDATE TOP is not supported by the TDS test server."));
  Update statement;
  statement.table = ParseObjectName(i);
  if (toks_[i].Is("WITH") && toks_[i + 1].IsPunct("(")) i = SkipToMatchingParen(i + 1) + 1;
  if (!toks_[i].Is("SET")) Raise(SyntaxError(toks_[i].text));
  ++i;
  statement.firstAssignmentText = toks_[i].text;
  // Assignments up to FROM/WHERE at depth 0.
  size_t clauseEnd = i;
  while (clauseEnd < end && !toks_[clauseEnd].Is("WHERE") && !toks_[clauseEnd].Is("FROM") &&
         !toks_[clauseEnd].Is("OPTION")) {
    clauseEnd = toks_[clauseEnd].IsPunct("(") ? SkipToMatchingParen(clauseEnd) + 1 : clauseEnd + 1;
  }
  size_t j = i;
  while (j < clauseEnd) {
    Update::Assignment assignment;
    assignment.column = ParseObjectName(j);
    if (!toks_[j].IsPunct("=")) Raise(SyntaxError(toks_[j].text));
    ++j;
    const size_t exprEnd = ListItemEnd(j, clauseEnd);
    assignment.value = {j, exprEnd};
    assignment.isDefault = toks_[j].Is("DEFAULT") && exprEnd == j + 1;
    statement.assignments.push_back(std::move(assignment));
    j = exprEnd;
    if (j < clauseEnd && toks_[j].IsPunct(",")) ++j;
  }
  if (clauseEnd < end && toks_[clauseEnd].Is("FROM")) {
    TokenSpan from{clauseEnd + 1, clauseEnd + 1};
    while (from.end < end && !toks_[from.end].Is("WHERE") && !toks_[from.end].Is("OPTION")) {
      from.end = toks_[from.end].IsPunct("(") ? SkipToMatchingParen(from.end) + 1 : from.end + 1;
    }
    statement.from = from;
    size_t first = from.begin;
    statement.firstFromTable = ParseObjectName(first);
  }
  if (clauseEnd < end && (toks_[clauseEnd].Is("FROM") || toks_[clauseEnd].Is("WHERE"))) {
    statement.rest = {clauseEnd, end};
  }
  return statement;
}

Delete Parser::ParseDelete(size_t begin, size_t end) const {
  size_t i = begin + 1;
  if (toks_[i].Is("TOP")) Raise(BatchError(50000, "DELETE TOP is not supported by the TDS test server."));
  if (toks_[i].Is("FROM")) ++i;
  Delete statement;
  statement.firstText = toks_[begin].text;
  statement.table = ParseObjectName(i);
  if (toks_[i].Is("WITH") && toks_[i + 1].IsPunct("(")) i = SkipToMatchingParen(i + 1) + 1;
  if (i < end) {
    if (!toks_[i].Is("WHERE")) Raise(SyntaxError(toks_[i].text));
    statement.where = {i, end};
  }
  return statement;
}

InsertBulk Parser::ParseInsertBulk(size_t begin, size_t end) const {
  size_t i = begin + 2;
  InsertBulk statement;
  statement.table = ParseObjectName(i);
  // The column list repeats the table's columns with their types; the types are the client's
  // description of what it sends and are read from the BULK LOAD metadata instead.
  if (toks_[i].IsPunct("(")) i = SkipToMatchingParen(i) + 1;
  if (i < end && toks_[i].Is("WITH")) {
    if (!toks_[i + 1].IsPunct("(")) Raise(SyntaxError(toks_[i + 1].text));
    const size_t close = SkipToMatchingParen(i + 1);
    for (size_t j = i + 2; j < close; j = ListItemEnd(j, close) + 1) {
      const Token& hint = toks_[j];
      if (hint.kind != Token::Name || hint.quoted) Raise(SyntaxError(hint.text));
      if (!statement.hints.empty()) statement.hints += ", ";
      if (hint.Is("ORDER")) {
        if (!toks_[j + 1].IsPunct("(")) Raise(SyntaxError(toks_[j + 1].text));
        const size_t orderClose = SkipToMatchingParen(j + 1);
        statement.hints += "ORDER(";
        for (size_t k = j + 2; k < orderClose; k = ListItemEnd(k, orderClose) + 1) {
          if (toks_[k].kind != Token::Name) Raise(SyntaxError(toks_[k].text));
          BulkOrderColumn column{toks_[k].text, false};
          if (toks_[k + 1].Is("DESC") || toks_[k + 1].Is("ASC")) column.descending = toks_[k + 1].Is("DESC");
          if (!statement.order.empty()) statement.hints += ", ";
          statement.hints += column.name + (column.descending ? " DESC" : " ASC");
          statement.order.push_back(std::move(column));
        }
        statement.hints += ")";
        continue;
      }
      std::string word = hint.text;
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      statement.hints += word;
      if (hint.Is("KEEP_IDENTITY")) statement.keepIdentity = true;
      if (hint.Is("KEEP_NULLS")) statement.keepNulls = true;
      if (hint.Is("CHECK_CONSTRAINTS")) statement.checkConstraints = true;
    }
  }
  return statement;
}

Select Parser::ParseSelect(size_t begin, size_t end) const {
  if (toks_[begin].Is("WITH")) Raise(BatchError(50000, "Common table expressions are not supported by the TDS test server."));
  for (size_t i = begin; i < end; ++i) {
    if (toks_[i].Is("INTO")) Raise(BatchError(50000, "SELECT INTO is not supported by the TDS test server."));
  }
  return Select{{begin, end}, toks_[begin + 1].text};
}

}  // namespace tds
