#include "ui/USqlHighlighter.h"

#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QFont>

namespace quarrow::ui {

namespace {

enum BlockState { kPlain = 0, kInComment = 1, kInString = 2 };

const QSet<QString>& Keywords() {
  static const QSet<QString> words = [] {
    QSet<QString> set;
    for (const char* w :
         {"ADD", "ALL", "ALTER", "AND", "AS", "ASC", "BEGIN", "BETWEEN", "BY", "CASE", "CAST", "CHECK", "COLLATE",
          "COLUMN", "COMMIT", "CONSTRAINT", "CONVERT", "CREATE", "CROSS", "DATABASE", "DECLARE", "DEFAULT", "DELETE",
          "DESC", "DISTINCT", "DROP", "ELSE", "END", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "FOREIGN", "FROM", "FULL",
          "GO", "GROUP", "HAVING", "IDENTITY", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS",
          "JOIN", "KEY", "LEFT", "LIKE", "LIMIT", "NOT", "NULL", "OFFSET", "ON", "OR", "ORDER", "OUTER", "PRAGMA",
          "PRIMARY", "PRINT", "REFERENCES", "REPLACE", "RETURN", "RIGHT", "ROLLBACK", "SCHEMA", "SELECT", "SET",
          "TABLE", "THEN", "TOP", "TRANSACTION", "TRAN", "TRUNCATE", "UNION", "UNIQUE", "UPDATE", "USE", "VALUES",
          "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH"}) {
      set.insert(QString::fromLatin1(w));
    }
    return set;
  }();
  return words;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '@' || c == '#' || c == '$'; }

}  // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  keyword_.setForeground(QColor(0, 0, 160));
  keyword_.setFontWeight(QFont::Bold);
  string_.setForeground(QColor(160, 0, 0));
  comment_.setForeground(QColor(0, 128, 0));
  comment_.setFontItalic(true);
  number_.setForeground(QColor(128, 0, 128));
}

void TSqlHighlighter::highlightBlock(const QString& text) {
  const int n = static_cast<int>(text.size());
  int i = 0;
  setCurrentBlockState(kPlain);
  // A block comment or a text literal carried over from the line before.
  if (previousBlockState() == kInComment || previousBlockState() == kInString) {
    const bool comment = previousBlockState() == kInComment;
    int end = comment ? static_cast<int>(text.indexOf("*/")) : -1;
    if (!comment) {
      for (int j = 0; j < n; ++j) {
        if (text[j] != '\'') continue;
        if (j + 1 < n && text[j + 1] == '\'') {
          ++j;
          continue;
        }
        end = j;
        break;
      }
    }
    if (end < 0) {
      setFormat(0, n, comment ? comment_ : string_);
      setCurrentBlockState(previousBlockState());
      return;
    }
    i = end + (comment ? 2 : 1);
    setFormat(0, i, comment ? comment_ : string_);
  }
  while (i < n) {
    const QChar c = text[i];
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      setFormat(i, n - i, comment_);
      return;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const int end = static_cast<int>(text.indexOf("*/", i + 2));
      if (end < 0) {
        setFormat(i, n - i, comment_);
        setCurrentBlockState(kInComment);
        return;
      }
      setFormat(i, end + 2 - i, comment_);
      i = end + 2;
      continue;
    }
    if (c == '\'') {
      int j = i + 1;
      for (; j < n; ++j) {
        if (text[j] != '\'') continue;
        if (j + 1 < n && text[j + 1] == '\'') {
          ++j;
          continue;
        }
        break;
      }
      if (j >= n) {
        setFormat(i, n - i, string_);
        setCurrentBlockState(kInString);
        return;
      }
      setFormat(i, j + 1 - i, string_);
      i = j + 1;
      continue;
    }
    if (c == '"' || c == '[' || c == '`') {
      // Quoted names are names, not keywords: skipped whole.
      const QChar close = c == '[' ? QChar(']') : c;
      const int end = static_cast<int>(text.indexOf(close, i + 1));
      i = end < 0 ? n : end + 1;
      continue;
    }
    if (c.isDigit() && (i == 0 || !IsWordChar(text[i - 1]))) {
      int j = i;
      while (j < n && (text[j].isDigit() || text[j] == '.')) ++j;
      if (j >= n || !IsWordChar(text[j])) setFormat(i, j - i, number_);
      i = j;
      continue;
    }
    if (IsWordChar(c)) {
      int j = i;
      while (j < n && IsWordChar(text[j])) ++j;
      if (Keywords().contains(text.mid(i, j - i).toUpper())) setFormat(i, j - i, keyword_);
      i = j;
      continue;
    }
    ++i;
  }
}

}  // namespace quarrow::ui
