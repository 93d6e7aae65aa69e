#pragma once
// Substitution values of an SQL script: a line "DEFINE name = value" gives "&&name" its value in
// the rest of the script. Macros ("&name") still left after that are the caller's to fill in.
#include <string>
#include <utility>
#include <vector>

namespace quarrow {

class TDefinedValuesParser {
 public:
  // Takes the name=value pairs of every "DEFINE" line of `script` (tokens after "DEFINE" split at
  // blanks, double quotation marks grouping a token; " =" and "= " read as "=").
  void Collect(const std::string& script);
  const std::vector<std::pair<std::string, std::string>>& Values() const { return values_; }
  // `script` with every "&&name" of a collected name replaced by its value.
  std::string Substitute(const std::string& script) const;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// The script as it goes to the database: the DEFINE lines are the client's, not the database's,
// and go as empty lines, so that the lines keep their numbers.
std::string WithoutDefineLines(const std::string& script);
// The names of the "&name" macros in `script` outside texts and comments, each once, in order.
std::vector<std::string> FindMacros(const std::string& script);
// `script` with every macro "&name" (outside texts and comments) replaced by `value`.
std::string ReplaceMacro(const std::string& script, const std::string& name, const std::string& value);

}  // namespace quarrow
