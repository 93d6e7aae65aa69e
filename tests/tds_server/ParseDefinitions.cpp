// Parsing CREATE, DROP, ALTER and TRUNCATE.
#include <cctype>
#include <functional>

#include "ConstraintName.h"
#include "Parser.h"
#include "SqlType.h"

namespace tds {

namespace {

// A default's tokens written back as T-SQL text, as the catalogue keeps it.
std::string DefaultExpressionText(const std::vector<Token>& toks, size_t begin, size_t end) {
  std::string text;
  for (size_t k = begin; k < end; ++k) {
    const Token& t = toks[k];
    std::string piece;
    if (t.kind == Token::String) {
      std::string escaped;
      for (char ch : t.text) {
        if (ch == '\'') escaped += '\'';
        escaped += ch;
      }
      piece = (t.unicode ? "N'" : "'") + escaped + "'";
    } else if (t.kind == Token::Binary) {
      piece = "0x" + t.text;
    } else {
      piece = t.quoted ? "[" + t.text + "]" : t.text;
    }
    const bool glue = !text.empty() && (t.IsPunct("(") || t.IsPunct(")") || text.back() == '(' ||
                                        (text.back() == '-' && text.size() == 1));
    text += (text.empty() || glue || t.IsPunct(",") ? "" : " ") + piece;
  }
  return text;
}

}  // namespace

Statement Parser::ParseCreate(size_t begin, size_t end) const {
  const size_t i = begin + 1;
  if (toks_[i].Is("TABLE")) return ParseCreateTable(begin, end);
  if (toks_[i].Is("UNIQUE") || toks_[i].Is("CLUSTERED") || toks_[i].Is("NONCLUSTERED") || toks_[i].Is("INDEX")) {
    return ParseCreateIndex(begin);
  }
  if (toks_[i].Is("DATABASE") || toks_[i].Is("SCHEMA")) {
    const Token& name = toks_[i + 1];
    if (name.kind != Token::Name) Raise(SyntaxError(name.text));
    if (toks_[i].Is("DATABASE")) return CreateDatabase{name.text};
    return CreateSchema{name.text};
  }
  Raise(BatchError(50000, "CREATE " + toks_[i].text + " is not supported by the TDS test server."));
}

CreateTable Parser::ParseCreateTable(size_t begin, size_t end) const {
  size_t i = begin + 2;
  CreateTable statement;
  statement.name = ParseObjectName(i);
  TableDef& def = statement.definition;
  def.name = statement.name.name;
  if (!toks_[i].IsPunct("(")) Raise(SyntaxError(toks_[i].text));
  const size_t close = SkipToMatchingParen(i);
  if (close + 1 != end) Raise(SyntaxError(toks_[close + 1].text));
  ++i;
  auto readColumnList = [&](size_t& j, IndexDef& ix) {
    if (!toks_[j].IsPunct("(")) Raise(SyntaxError(toks_[j].text));
    const size_t listEnd = SkipToMatchingParen(j);
    for (size_t k = j + 1; k < listEnd; ++k) {
      if (toks_[k].IsPunct(",") || toks_[k].Is("ASC")) continue;
      if (toks_[k].Is("DESC")) {
        if (!ix.descending.empty()) ix.descending.back() = true;
        continue;
      }
      ix.columns.push_back(toks_[k].text);
      ix.descending.push_back(false);
    }
    j = listEnd + 1;
  };
  // A constraint of the table, or of `column` when it follows a column's type.
  auto readConstraint = [&](size_t& j, const std::string* column) {
    std::string constraintName;
    if (toks_[j].Is("CONSTRAINT")) {
      constraintName = toks_[j + 1].text;
      j += 2;
    }
    if (toks_[j].Is("PRIMARY") || toks_[j].Is("UNIQUE")) {
      IndexDef ix;
      ix.primaryKey = toks_[j].Is("PRIMARY");
      ix.uniqueConstraint = !ix.primaryKey;
      ix.unique = true;
      j += ix.primaryKey ? 2 : 1;  // PRIMARY KEY | UNIQUE
      ix.clustered = ix.primaryKey;
      if (toks_[j].Is("CLUSTERED")) {
        ix.clustered = true;
        ++j;
      } else if (toks_[j].Is("NONCLUSTERED")) {
        ix.clustered = false;
        ++j;
      }
      if (column != nullptr) {
        ix.columns.push_back(*column);
        ix.descending.push_back(false);
      } else {
        readColumnList(j, ix);
      }
      if (toks_[j].Is("WITH") && toks_[j + 1].IsPunct("(")) j = SkipToMatchingParen(j + 1) + 1;
      if (toks_[j].Is("ON") && toks_[j + 1].kind == Token::Name) j += 2;
      if (!constraintName.empty()) {
        ix.name = constraintName;
      } else if (ix.primaryKey) {
        ix.name = GeneratedConstraintName("PK__", def.name, static_cast<int64_t>(std::hash<std::string>{}(def.name)));
      } else {
        ix.name = GeneratedConstraintName("UQ__", def.name, static_cast<int64_t>(def.indexes.size() + 7));
      }
      def.indexes.push_back(std::move(ix));
      return;
    }
    if (toks_[j].Is("FOREIGN") || toks_[j].Is("REFERENCES")) {
      ForeignKeyDef fk;
      fk.name = constraintName;
      if (toks_[j].Is("FOREIGN")) {
        j += 2;
        IndexDef cols;
        readColumnList(j, cols);
        fk.columns = cols.columns;
      } else if (column != nullptr) {
        fk.columns.push_back(*column);
      }
      if (!toks_[j].Is("REFERENCES")) Raise(SyntaxError(toks_[j].text));
      ++j;
      ObjectName ref = ParseObjectName(j);
      fk.refSchema = ref.SchemaOrDefault();
      fk.refTable = ref.name;
      if (toks_[j].IsPunct("(")) {
        IndexDef cols;
        readColumnList(j, cols);
        fk.refColumns = cols.columns;
      }
      while (toks_[j].Is("ON")) j += 3;  // ON DELETE/UPDATE action
      def.foreignKeys.push_back(std::move(fk));
      statement.referencedTables.push_back(std::move(ref));
      return;
    }
    if (toks_[j].Is("CHECK")) {
      j = SkipToMatchingParen(j + 1) + 1;  // accepted, not enforced
      return;
    }
    if (toks_[j].Is("DEFAULT") && column != nullptr) {
      const size_t exprStart = j + 1;
      size_t exprEnd = exprStart;
      if (toks_[exprStart].IsPunct("(")) {
        exprEnd = SkipToMatchingParen(exprStart) + 1;
      } else {
        exprEnd = exprStart + 1;
        if (toks_[exprStart].IsPunct("-") || toks_[exprStart].IsPunct("+")) exprEnd = exprStart + 2;
        if (toks_[exprStart].kind == Token::Name && toks_[exprEnd].IsPunct("(")) exprEnd = SkipToMatchingParen(exprEnd) + 1;
      }
      ColumnDef& c = def.columns.back();
      c.defaultExpr = DefaultExpressionText(toks_, exprStart, exprEnd);
      c.defaultText = NormalizeDefaultText(c.defaultExpr);
      if (!(c.defaultText.size() > 4 && c.defaultText.substr(0, 2) == "((")) {
        // Function names are lower case in the catalogue, as SQL Server stores them.
        std::string lowered = c.defaultText;
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lowered.find('\'') == std::string::npos) c.defaultText = lowered;
      }
      j = exprEnd;
      return;
    }
    Raise(SyntaxError(toks_[j].text));
  };

  while (i < close) {
    const bool tableConstraint =
        toks_[i].Is("CONSTRAINT") || toks_[i].Is("PRIMARY") || toks_[i].Is("FOREIGN") ||
        ((toks_[i].Is("UNIQUE") || toks_[i].Is("CHECK")) &&
         (toks_[i + 1].IsPunct("(") || toks_[i + 1].Is("CLUSTERED") || toks_[i + 1].Is("NONCLUSTERED")));
    if (tableConstraint) {
      readConstraint(i, nullptr);
    } else {
      ColumnDef c;
      if (toks_[i].kind != Token::Name) Raise(SyntaxError(toks_[i].text));
      c.name = toks_[i++].text;
      c.type = *FromSqliteDeclaration(TypeTextAt(i, close));
      def.columns.push_back(c);
      statement.collations.emplace_back();
      bool nullGiven = false;
      while (i < close && !toks_[i].IsPunct(",")) {
        ColumnDef& col = def.columns.back();
        if (toks_[i].Is("NOT") && toks_[i + 1].Is("NULL")) {
          col.nullable = false;
          nullGiven = true;
          i += 2;
        } else if (toks_[i].Is("NULL")) {
          col.nullable = true;
          nullGiven = true;
          ++i;
        } else if (toks_[i].Is("IDENTITY")) {
          col.identity = true;
          ++i;
          if (toks_[i].IsPunct("(")) {
            const size_t identityClose = SkipToMatchingParen(i);
            std::vector<int64_t> numbers;
            bool negative = false;
            for (size_t k = i + 1; k < identityClose; ++k) {
              if (toks_[k].IsPunct("-")) negative = true;
              if (toks_[k].kind == Token::Number) {
                numbers.push_back((negative ? -1 : 1) * std::stoll(toks_[k].text));
                negative = false;
              }
            }
            if (numbers.size() == 2) {
              col.identitySeed = numbers[0];
              col.identityIncrement = numbers[1];
            }
            i = identityClose + 1;
          }
        } else if (toks_[i].Is("COLLATE")) {
          statement.collations.back() = toks_[i + 1].text;
          i += 2;
        } else if (toks_[i].Is("ROWGUIDCOL") || toks_[i].Is("SPARSE")) {
          ++i;
        } else {
          const std::string columnName = col.name;
          readConstraint(i, &columnName);
        }
      }
      statement.nullabilityGiven.push_back(nullGiven);
    }
    if (i < close && toks_[i].IsPunct(",")) ++i;
  }
  return statement;
}

CreateIndex Parser::ParseCreateIndex(size_t begin) const {
  size_t i = begin + 1;
  CreateIndex statement;
  if (toks_[i].Is("UNIQUE")) {
    statement.unique = true;
    ++i;
  }
  if (toks_[i].Is("CLUSTERED")) {
    statement.clustered = true;
    ++i;
  } else if (toks_[i].Is("NONCLUSTERED")) {
    ++i;
  }
  if (!toks_[i].Is("INDEX")) Raise(SyntaxError(toks_[i].text));
  ++i;
  statement.name = toks_[i++].text;
  if (!toks_[i].Is("ON")) Raise(SyntaxError(toks_[i].text));
  ++i;
  statement.table = ParseObjectName(i);
  if (!toks_[i].IsPunct("(")) Raise(SyntaxError(toks_[i].text));
  const size_t close = SkipToMatchingParen(i);
  for (size_t k = i + 1; k < close; ++k) {
    if (toks_[k].IsPunct(",") || toks_[k].Is("ASC")) continue;
    if (toks_[k].Is("DESC")) {
      if (statement.columns.empty()) Raise(SyntaxError(toks_[k].text));
      statement.columns.back().descending = true;
      continue;
    }
    statement.columns.push_back(IndexColumn{toks_[k].text, false});
  }
  return statement;
}

Statement Parser::ParseDrop(size_t begin, size_t end) const {
  size_t i = begin + 1;
  if (toks_[i].Is("TABLE")) {
    ++i;
    DropTable statement;
    if (toks_[i].Is("IF") && toks_[i + 1].Is("EXISTS")) {
      statement.ifExists = true;
      i += 2;
    }
    while (i < end) {
      statement.tables.push_back(ParseObjectName(i));
      if (i < end && toks_[i].IsPunct(",")) ++i;
    }
    return statement;
  }
  if (toks_[i].Is("INDEX")) {
    ++i;
    // DROP INDEX name ON table | DROP INDEX table.name
    DropIndex statement;
    const ObjectName first = ParseObjectName(i);
    statement.index = first.name;
    if (toks_[i].Is("ON")) {
      ++i;
      statement.table = ParseObjectName(i);
    } else {
      statement.table.name = first.schema;
      statement.table.display = first.schema;
    }
    return statement;
  }
  if (toks_[i].Is("DATABASE")) return DropDatabase{toks_[i + 1].text};
  Raise(BatchError(50000, "DROP " + toks_[i].text + " is not supported by the TDS test server."));
}

AlterTable Parser::ParseAlter(size_t begin) const {
  size_t i = begin + 1;
  if (!toks_[i].Is("TABLE")) Raise(BatchError(50000, "ALTER " + toks_[i].text + " is not supported by the TDS test server."));
  ++i;
  AlterTable statement;
  statement.table = ParseObjectName(i);
  if (!(toks_[i].Is("ADD") && (toks_[i + 1].Is("CONSTRAINT") || toks_[i + 1].Is("PRIMARY") || toks_[i + 1].Is("UNIQUE")))) {
    return statement;
  }
  ++i;
  AlterTable::AddKey key;
  if (toks_[i].Is("CONSTRAINT")) {
    key.constraintName = toks_[i + 1].text;
    i += 2;
  }
  key.primaryKey = toks_[i].Is("PRIMARY");
  i += key.primaryKey ? 2 : 1;
  key.clustered = key.primaryKey;
  if (toks_[i].Is("CLUSTERED") || toks_[i].Is("NONCLUSTERED")) key.clustered = toks_[i++].Is("CLUSTERED");
  const size_t close = SkipToMatchingParen(i);
  for (size_t k = i + 1; k < close; ++k) {
    if (toks_[k].IsPunct(",") || toks_[k].Is("ASC") || toks_[k].Is("DESC")) continue;
    key.columns.push_back(toks_[k].text);
  }
  statement.addKey = std::move(key);
  return statement;
}

TruncateTable Parser::ParseTruncate(size_t begin, size_t end) const {
  size_t i = begin + 1;
  if (!toks_[i].Is("TABLE")) Raise(SyntaxError(toks_[i].text));
  ++i;
  TruncateTable statement{ParseObjectName(i)};
  if (i != end) Raise(SyntaxError(toks_[i].text));
  return statement;
}

}  // namespace tds
