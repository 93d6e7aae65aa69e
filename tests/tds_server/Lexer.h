#pragma once
// Splits T-SQL text into tokens: names (plain, [bracketed] or "quoted"), strings ('...' and
// N'...'), numbers, binary literals, @variables, and punctuation. Comments are dropped.
#include <string>
#include <string_view>
#include <vector>

namespace tds {

struct Token {
  enum Kind { Name, String, Number, Binary, Variable, Punct, End };
  Kind kind = End;
  std::string text;  // name without brackets, string contents, number or punctuation as written
  bool quoted = false;   // bracketed or double-quoted name
  bool unicode = false;  // N'...'
  size_t offset = 0;     // position in the batch text
  int line = 1;          // line of the batch text it starts on, as SQL Server numbers error lines

  bool Is(std::string_view word) const;  // unquoted name equal to word, any case
  bool IsPunct(std::string_view p) const { return kind == Punct && text == p; }
};

// Tokens are followed by this many End tokens.
inline constexpr size_t kEndPadding = 8;

// Raises SqlException 105 for an unclosed quotation mark.
std::vector<Token> Tokenize(std::string_view sql);

}  // namespace tds
