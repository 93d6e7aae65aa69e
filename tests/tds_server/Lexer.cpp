#include "Lexer.h"

#include <cctype>

#include "SqlError.h"
#include "Utf.h"

namespace tds {

bool Token::Is(std::string_view word) const {
  if (kind != Name || quoted || text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

// sysname: names of objects, columns and variables have at most 128 characters.
constexpr size_t kMaxIdentifier = 128;

bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80; }
bool IsNamePart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80; }

[[noreturn]] void Unclosed(std::string_view rest) {
  Raise(BatchError(105, "Unclosed quotation mark after the character string '" + std::string(rest) + "'.", 15));
}

}  // namespace

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  const size_t n = sql.size();
  // Lines are counted up to each token as it starts.
  size_t counted = 0;
  int line = 1;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      int depth = 1;
      i += 2;
      while (i < n && depth > 0) {
        if (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (sql[i] == '*' && i + 1 < n && sql[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
      if (depth > 0) Raise(BatchError(113, "Missing end comment mark '*/'.", 15));
      continue;
    }
    Token t;
    t.offset = i;
    for (; counted < i; ++counted) {
      if (sql[counted] == '\n') ++line;
    }
    t.line = line;
    bool unicodeString = (c == 'N' || c == 'n') && i + 1 < n && sql[i + 1] == '\'';
    if (c == '\'' || unicodeString) {
      size_t start = i;
      if (unicodeString) ++i;
      ++i;
      std::string value;
      while (true) {
        if (i >= n) Unclosed(sql.substr(start + (unicodeString ? 2 : 1)));
        if (sql[i] == '\'') {
          if (i + 1 < n && sql[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      t.kind = Token::String;
      t.text = std::move(value);
      t.unicode = unicodeString;
    } else if (c == '[') {
      size_t start = ++i;
      std::string value;
      while (true) {
        if (i >= n) {
          Raise(BatchError(105, "Unclosed quotation mark after the character string '" +
                                    std::string(sql.substr(start)) + "'.", 15));
        }
        if (sql[i] == ']') {
          if (i + 1 < n && sql[i + 1] == ']') {
            value += ']';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      t.kind = Token::Name;
      t.text = std::move(value);
      t.quoted = true;
    } else if (c == '"') {
      size_t start = ++i;
      std::string value;
      while (true) {
        if (i >= n) Unclosed(sql.substr(start));
        if (sql[i] == '"') {
          if (i + 1 < n && sql[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += sql[i++];
      }
      t.kind = Token::Name;
      t.text = std::move(value);
      t.quoted = true;
    } else if (c == '0' && i + 1 < n && (sql[i + 1] == 'x' || sql[i + 1] == 'X')) {
      i += 2;
      size_t start = i;
      while (i < n && std::isxdigit(static_cast<unsigned char>(sql[i]))) ++i;
      t.kind = Token::Binary;
      t.text = std::string(sql.substr(start, i - start));
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      size_t start = i;
      while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      if (i < n && sql[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      }
      if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
        size_t save = i++;
        if (i < n && (sql[i] == '+' || sql[i] == '-')) ++i;
        if (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) {
          while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
        } else {
          i = save;
        }
      }
      t.kind = Token::Number;
      t.text = std::string(sql.substr(start, i - start));
    } else if (c == '@') {
      size_t start = i++;
      if (i < n && sql[i] == '@') ++i;
      while (i < n && IsNamePart(static_cast<unsigned char>(sql[i]))) ++i;
      t.kind = Token::Variable;
      t.text = std::string(sql.substr(start, i - start));
    } else if (IsNameStart(c)) {
      size_t start = i;
      while (i < n && IsNamePart(static_cast<unsigned char>(sql[i]))) ++i;
      t.kind = Token::Name;
      t.text = std::string(sql.substr(start, i - start));
    } else {
      static const char* kTwo[] = {"<=", ">=", "<>", "!=", "!<", "!>", "+=", "-=", "*=", "/=", "::"};
      t.kind = Token::Punct;
      t.text = std::string(1, static_cast<char>(c));
      for (const char* two : kTwo) {
        if (i + 1 < n && sql[i] == two[0] && sql[i + 1] == two[1]) t.text = two;
      }
      i += t.text.size();
    }
    if ((t.kind == Token::Name || t.kind == Token::Variable) && t.text.size() > kMaxIdentifier &&
        Utf16Length(t.text) > kMaxIdentifier) {
      Raise(BatchError(103, "The identifier that starts with '" + Utf16Prefix(t.text, kMaxIdentifier) +
                                "' is too long. Maximum length is 128.", 15));
    }
    tokens.push_back(std::move(t));
  }
  // Several end tokens, so that looking a few tokens ahead never leaves the vector.
  Token end;
  end.kind = Token::End;
  end.offset = n;
  tokens.insert(tokens.end(), kEndPadding, end);
  return tokens;
}

}  // namespace tds
