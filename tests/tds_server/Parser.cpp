#include "Parser.h"

#include <algorithm>

#include "SqlType.h"

namespace tds {

namespace {

bool Lower(const Token& t, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (t.Is(w)) return true;
  }
  return false;
}

}  // namespace

size_t Parser::SkipSeparators(size_t from, size_t end) const {
  while (from < end && toks_[from].IsPunct(";")) ++from;
  return from;
}

Statement Parser::Parse(size_t begin, size_t end) const {
  const Token& first = toks_[begin];
  if (first.Is("SELECT") || first.Is("WITH")) return ParseSelect(begin, end);
  if (first.Is("INSERT")) {
    if (toks_[begin + 1].Is("BULK")) return ParseInsertBulk(begin, end);
    return ParseInsert(begin, end);
  }
  if (first.Is("UPDATE")) return ParseUpdate(begin, end);
  if (first.Is("DELETE")) return ParseDelete(begin, end);
  if (first.Is("CREATE")) return ParseCreate(begin, end);
  if (first.Is("DROP")) return ParseDrop(begin, end);
  if (first.Is("ALTER")) return ParseAlter(begin);
  if (first.Is("TRUNCATE")) return ParseTruncate(begin, end);
  if (first.Is("SET")) return ParseSet(begin, end);
  if (first.Is("IF")) return ParseIf(begin, end);
  if (first.Is("BEGIN")) return ParseBegin(begin, end);
  if (first.Is("COMMIT")) return CommitTransaction{};
  if (first.Is("ROLLBACK")) return RollbackTransaction{};
  if (first.Is("USE")) return ParseUse(begin);
  if (first.Is("EXEC") || first.Is("EXECUTE")) return ParseExec(begin, end);
  if (first.Is("DBCC")) return ParseDbcc(begin, end);
  if (first.Is("PRINT")) return Print{{begin + 1, end}};
  Raise(SyntaxError(first.text));
}

Statement Parser::ParseBegin(size_t begin, size_t end) const {
  if (toks_[begin + 1].Is("TRAN") || toks_[begin + 1].Is("TRANSACTION") || toks_[begin + 1].Is("DISTRIBUTED")) {
    return BeginTransaction{};
  }
  return Block{{begin + 1, end - 1}};  // BEGIN ... END
}

IfStatement Parser::ParseIf(size_t begin, size_t end) const {
  IfStatement statement;
  size_t condEnd = begin + 1;
  while (condEnd < end) {
    if (toks_[condEnd].IsPunct("(")) {
      condEnd = SkipToMatchingParen(condEnd) + 1;
      continue;
    }
    if (IsStatementStart(condEnd) && !toks_[condEnd].Is("SELECT")) break;
    ++condEnd;
  }
  statement.condition = {begin + 1, condEnd};
  statement.conditionText = toks_[begin + 1].text;
  const size_t thenEnd = StatementEnd(condEnd);
  statement.then = {condEnd, thenEnd};
  size_t elseStart = thenEnd;
  if (toks_[elseStart].IsPunct(";") && toks_[elseStart + 1].Is("ELSE")) ++elseStart;
  if (elseStart < end && toks_[elseStart].Is("ELSE")) statement.otherwise = TokenSpan{elseStart + 1, end};
  return statement;
}

Statement Parser::ParseSet(size_t begin, size_t end) const {
  size_t i = begin + 1;
  const Token& option = toks_[i];
  if (option.Is("IDENTITY_INSERT")) {
    ++i;
    SetIdentityInsert statement;
    statement.table = ParseObjectName(i);
    statement.on = toks_[i].Is("ON");
    if (!statement.on && !toks_[i].Is("OFF")) Raise(SyntaxError(toks_[i].text));
    return statement;
  }
  if (option.kind == Token::Variable) {
    Raise(BatchError(137, "Must declare the scalar variable \"" + option.text + "\"."));
  }
  SetOption statement;
  statement.on = toks_[i + 1].Is("ON");
  if (option.Is("FMTONLY")) {
    statement.kind = SetOption::Kind::FmtOnly;
  } else if (option.Is("NOCOUNT")) {
    statement.kind = SetOption::Kind::NoCount;
  } else if (option.Is("XACT_ABORT")) {
    statement.kind = SetOption::Kind::XactAbort;
  } else {
    static const char* kAccepted[] = {"TEXTSIZE", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ANSI_NULL_DFLT_ON",
                                      "ANSI_NULL_DFLT_OFF", "QUOTED_IDENTIFIER", "ARITHABORT", "ARITHIGNORE",
                                      "CONCAT_NULL_YIELDS_NULL", "NUMERIC_ROUNDABORT", "CURSOR_CLOSE_ON_COMMIT",
                                      "IMPLICIT_TRANSACTIONS", "DATEFORMAT", "DATEFIRST", "LANGUAGE", "LOCK_TIMEOUT",
                                      "DEADLOCK_PRIORITY", "TRANSACTION", "ROWCOUNT", "STATISTICS", "NOEXEC",
                                      "PARSEONLY", "SHOWPLAN_ALL", "QUERY_GOVERNOR_COST_LIMIT", "ANSI_DEFAULTS"};
    bool known = false;
    for (const char* k : kAccepted) known = known || option.Is(k);
    if (!known) Raise(BatchError(195, "'" + option.text + "' is not a recognized SET option.", 15));
    if (option.Is("IMPLICIT_TRANSACTIONS") && statement.on) {
      Raise(BatchError(50000, "SET IMPLICIT_TRANSACTIONS ON is not supported by the TDS test server."));
    }
  }
  (void)end;
  return statement;
}

UseDatabase Parser::ParseUse(size_t begin) const {
  const Token& name = toks_[begin + 1];
  if (name.kind != Token::Name) Raise(SyntaxError(name.text));
  return UseDatabase{name.text};
}

DbccTestHook Parser::ParseDbcc(size_t begin, size_t end) const {
  const Token& command = toks_[begin + 1];
  const bool counted = toks_[begin + 2].IsPunct("(") && toks_[begin + 3].kind == Token::Number;
  if (counted && command.Is("TDSTEST_DEADLOCK")) {
    return DbccTestHook{DbccTestHook::Kind::Deadlock, std::stol(toks_[begin + 3].text)};
  }
  if (counted && command.Is("TDSTEST_DISCONNECT")) {
    return DbccTestHook{DbccTestHook::Kind::Disconnect, std::stol(toks_[begin + 3].text)};
  }
  if (command.Is("TDSTEST_BULKLOADS") && (begin + 2 == end || toks_[begin + 2].IsPunct(";"))) {
    return DbccTestHook{DbccTestHook::Kind::BulkLoads, 0};
  }
  Raise(BatchError(2526, "Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options.", 16));
}

size_t Parser::ListItemEnd(size_t from, size_t end) const {
  size_t i = from;
  while (i < end && !toks_[i].IsPunct(",")) {
    i = toks_[i].IsPunct("(") ? SkipToMatchingParen(i) + 1 : i + 1;
  }
  return i;
}

ExecProcedure Parser::ParseExec(size_t begin, size_t end) const {
  size_t i = begin + 1;
  ExecProcedure statement;
  statement.procedure = ParseObjectName(i);
  while (i < end) {
    ExecProcedure::Argument argument;
    if (toks_[i].kind == Token::Variable && toks_[i + 1].IsPunct("=")) {
      argument.name = toks_[i].text;
      i += 2;
    }
    const size_t valueEnd = ListItemEnd(i, end);
    argument.value = {i, valueEnd};
    statement.arguments.push_back(std::move(argument));
    i = valueEnd;
    if (i < end && toks_[i].IsPunct(",")) ++i;
  }
  return statement;
}

size_t Parser::SkipToMatchingParen(size_t open) const {
  int depth = 0;
  for (size_t i = open; i < toks_.size(); ++i) {
    if (toks_[i].IsPunct("(")) ++depth;
    if (toks_[i].IsPunct(")")) {
      --depth;
      if (depth == 0) return i;
    }
    if (toks_[i].kind == Token::End) break;
  }
  Raise(SyntaxError(toks_[open].text));
}

bool Parser::IsStatementStart(size_t i) const {
  const Token& t = toks_[i];
  if (t.kind == Token::End || t.IsPunct(";")) return true;
  if (t.kind != Token::Name || t.quoted) return false;
  if (t.Is("SELECT") || t.Is("WITH")) {
    if (i == 0) return true;
    const Token& prev = toks_[i - 1];
    return !(prev.IsPunct("(") || prev.Is("UNION") || prev.Is("ALL") || prev.Is("EXCEPT") || prev.Is("INTERSECT") ||
             prev.Is("EXISTS"));
  }
  // DROP TABLE IF EXISTS (and DROP INDEX, VIEW, ... IF EXISTS) is one statement.
  if (t.Is("IF") && i >= 2 && toks_[i - 2].Is("DROP") && toks_[i + 1].Is("EXISTS")) return false;
  return Lower(t, {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE", "SET", "IF", "ELSE", "BEGIN",
                   "END", "COMMIT", "ROLLBACK", "USE", "EXEC", "EXECUTE", "DECLARE", "PRINT", "DBCC", "WHILE",
                   "RETURN", "GO", "SAVE", "MERGE", "RAISERROR", "THROW"});
}

size_t Parser::StatementEnd(size_t start) const {
  const Token& first = toks_[start];
  auto scanToNext = [&](size_t from) {
    size_t i = from;
    int caseDepth = 0;
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      // CASE ... END may hold ELSE and END, which otherwise start statements.
      if (toks_[i].Is("CASE")) ++caseDepth;
      if (caseDepth > 0) {
        if (toks_[i].Is("END")) --caseDepth;
        ++i;
        continue;
      }
      if (toks_[i].IsPunct(")")) Raise(SyntaxError(")"));
      if (IsStatementStart(i)) return i;
      ++i;
    }
    return i;
  };
  if (first.Is("SELECT") || first.Is("WITH") || first.Is("DELETE") || first.Is("PRINT") || first.Is("EXEC") ||
      first.Is("EXECUTE") || first.Is("DBCC") || first.Is("TRUNCATE") || first.Is("USE") || first.Is("DROP") ||
      first.Is("DECLARE") || first.Is("RAISERROR") || first.Is("ALTER") || first.Is("RETURN")) {
    return scanToNext(start + 1);
  }
  if (first.Is("CREATE")) {
    size_t i = start + 1;
    if (toks_[i].Is("VIEW") || toks_[i].Is("PROCEDURE") || toks_[i].Is("PROC") || toks_[i].Is("FUNCTION") ||
        toks_[i].Is("TRIGGER")) {
      return toks_.size() - kEndPadding;
    }
    return scanToNext(i);
  }
  if (first.Is("INSERT")) {
    size_t i = start + 1;
    if (toks_[i].Is("BULK")) return toks_.size() - kEndPadding;  // its WITH belongs to it
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      if (toks_[i].Is("VALUES")) {
        ++i;
        while (toks_[i].IsPunct("(")) {
          i = SkipToMatchingParen(i) + 1;
          if (!toks_[i].IsPunct(",")) break;
          ++i;
        }
        return i;
      }
      if (toks_[i].Is("SELECT")) return scanToNext(i + 1);
      if (toks_[i].Is("DEFAULT")) return std::min(i + 2, toks_.size() - kEndPadding);
      if (toks_[i].Is("EXEC") || toks_[i].Is("EXECUTE")) return scanToNext(i + 1);
      if (IsStatementStart(i) && !toks_[i].Is("SELECT")) return i;
      ++i;
    }
    return i;
  }
  if (first.Is("UPDATE")) {
    size_t i = start + 1;
    // The first SET belongs to the UPDATE.
    while (toks_[i].kind != Token::End && !toks_[i].Is("SET")) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      ++i;
    }
    return scanToNext(i + 1);
  }
  if (first.Is("SET")) {
    size_t i = start + 1;
    if (toks_[i].kind == Token::Variable) return scanToNext(i + 1);
    if (toks_[i].Is("TRANSACTION")) {
      // SET TRANSACTION ISOLATION LEVEL READ COMMITTED | REPEATABLE READ | SNAPSHOT | SERIALIZABLE
      i += 3;
      if (toks_[i].Is("READ") || toks_[i].Is("REPEATABLE")) ++i;
      return std::min(i + 1, toks_.size() - kEndPadding);
    }
    // SET option[, option] ON|OFF|value
    while (toks_[i].kind != Token::End) {
      if (toks_[i].Is("ON") || toks_[i].Is("OFF")) return i + 1;
      if (toks_[i].kind == Token::Number || toks_[i].kind == Token::String) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("LANGUAGE")) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("DATEFORMAT")) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("DEADLOCK_PRIORITY")) return i + 1;
      if (toks_[i].IsPunct("-")) {
        ++i;
        continue;
      }
      ++i;
    }
    return i;
  }
  if (first.Is("IF")) {
    size_t i = start + 1;
    // Condition: up to the first statement keyword at depth 0.
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      if (IsStatementStart(i) && !toks_[i].Is("SELECT")) break;
      ++i;
    }
    if (toks_[i].kind == Token::End) Raise(SyntaxError(toks_[i - 1].text));
    size_t thenEnd = StatementEnd(i);
    if (toks_[thenEnd].IsPunct(";") && toks_[thenEnd + 1].Is("ELSE")) ++thenEnd;
    if (toks_[thenEnd].Is("ELSE")) return StatementEnd(thenEnd + 1);
    return thenEnd;
  }
  if (first.Is("BEGIN")) {
    if (toks_[start + 1].Is("TRAN") || toks_[start + 1].Is("TRANSACTION") || toks_[start + 1].Is("DISTRIBUTED")) {
      size_t i = start + 2;
      if (toks_[start + 1].Is("DISTRIBUTED")) ++i;
      if (toks_[i].kind == Token::Name && !IsStatementStart(i)) ++i;
      return i;
    }
    // BEGIN ... END block
    size_t i = start + 1;
    while (toks_[i].kind != Token::End && !toks_[i].Is("END")) {
      if (toks_[i].IsPunct(";")) {
        ++i;
        continue;
      }
      i = StatementEnd(i);
    }
    if (toks_[i].kind == Token::End) Raise(SyntaxError(toks_[i - 1].text));
    return i + 1;
  }
  if (first.Is("COMMIT") || first.Is("ROLLBACK") || first.Is("SAVE")) {
    size_t i = start + 1;
    if (toks_[i].Is("TRAN") || toks_[i].Is("TRANSACTION") || toks_[i].Is("WORK")) ++i;
    if ((toks_[i].kind == Token::Name && !IsStatementStart(i)) || toks_[i].kind == Token::Variable) ++i;
    return i;
  }
  if (first.Is("END") || first.Is("ELSE") || first.Is("GO")) Raise(SyntaxError(first.text));
  Raise(SyntaxError(first.text));
}


ObjectName Parser::ParseObjectName(size_t& i) const {
  std::vector<std::string> parts;
  std::string display;
  while (true) {
    const Token& t = toks_[i];
    if (t.kind != Token::Name) {
      if (t.IsPunct(".") && !parts.empty()) {  // "db..table"
        parts.push_back("");
        ++i;
        continue;
      }
      Raise(SyntaxError(t.kind == Token::End ? std::string("") : t.text));
    }
    parts.push_back(t.text);
    display += (display.empty() ? "" : ".") + t.text;
    ++i;
    if (toks_[i].IsPunct(".") && parts.size() < 4) {
      ++i;
      if (toks_[i].IsPunct(".")) {
        parts.push_back("");
        display += ".";
        ++i;
      }
      continue;
    }
    break;
  }
  ObjectName name;
  name.display = display;
  name.name = parts.back();
  if (parts.size() >= 2) name.schema = parts[parts.size() - 2];
  if (parts.size() >= 3) name.db = parts[parts.size() - 3];
  return name;
}


std::string Parser::TypeTextAt(size_t& i, size_t end) const {
  // type [ ( n | max | p , s ) ]
  if (i >= end || toks_[i].kind != Token::Name) Raise(SyntaxError(toks_[i].text));
  std::string name = toks_[i++].text;
  std::vector<int> args;
  bool max = false;
  if (i < end && toks_[i].IsPunct("(")) {
    ++i;
    while (i < end && !toks_[i].IsPunct(")")) {
      if (toks_[i].Is("MAX")) {
        max = true;
      } else if (toks_[i].kind == Token::Number) {
        args.push_back(std::stoi(toks_[i].text));
      } else if (!toks_[i].IsPunct(",")) {
        Raise(SyntaxError(toks_[i].text));
      }
      ++i;
    }
    ++i;
  }
  auto type = MakeSqlType(name, args, max);
  if (!type) Raise(BatchError(243, "Type " + name + " is not a defined system type.", 16));
  return SqliteDeclaration(*type);
}

}  // namespace tds
