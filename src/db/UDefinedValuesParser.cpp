#include "db/UDefinedValuesParser.h"

#include <cctype>
#include <functional>
#include <regex>
#include <sstream>

namespace quarrow {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Calls `onMacro(at, length)` for every "&name" outside quoted texts and comments; "&&" starts
// no macro.
void ScanMacros(const std::string& s, const std::function<void(size_t, size_t)>& onMacro) {
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      const size_t end = s.find(c, i + 1);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      const size_t end = s.find('\n', i);
      i = end == std::string::npos ? n : end;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '&' && i + 1 < n && s[i + 1] == '&') {
      i += 2;
      while (i < n && IsNameChar(s[i])) ++i;
    } else if (c == '&' && i + 1 < n && IsNameChar(s[i + 1])) {
      size_t end = i + 1;
      while (end < n && IsNameChar(s[end])) ++end;
      onMacro(i, end - i);
      i = end;
    } else {
      ++i;
    }
  }
}

}  // namespace

void TDefinedValuesParser::Collect(const std::string& script) {
  values_.clear();
  static const std::regex kDefine("DEFINE.*");
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::sregex_iterator it(line.begin(), line.end(), kDefine), end; it != end; ++it) {
      std::string text = it->str();
      ReplaceAll(text, " =", "=");
      ReplaceAll(text, "= ", "=");
      std::vector<std::string> tokens;
      std::string token;
      bool quoted = false;
      bool any = false;
      for (char c : text) {
        if (c == '"') {
          quoted = !quoted;
          any = true;
        } else if (c == ' ' && !quoted) {
          if (any) tokens.push_back(token);
          token.clear();
          any = false;
        } else {
          token += c;
          any = true;
        }
      }
      if (any) tokens.push_back(token);
      for (size_t i = 1; i < tokens.size(); ++i) {
        const size_t eq = tokens[i].find('=');
        if (eq == std::string::npos) continue;
        values_.emplace_back(tokens[i].substr(0, eq), tokens[i].substr(eq + 1));
      }
    }
  }
}

std::string TDefinedValuesParser::Substitute(const std::string& script) const {
  if (values_.empty()) return script;
  static const std::regex kReference("&&([\\d|\\w]+)");
  std::string result;
  auto last = script.cbegin();
  for (std::sregex_iterator it(script.begin(), script.end(), kReference), end; it != end; ++it) {
    const std::string name = (*it)[1].str();
    const std::string* value = nullptr;
    for (const auto& [n, v] : values_) {
      if (n == name) value = &v;
    }
    result.append(last, (*it)[0].first);
    result += value != nullptr ? *value : it->str();
    last = (*it)[0].second;
  }
  result.append(last, script.cend());
  return result;
}

std::string WithoutDefineLines(const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  std::string result;
  while (std::getline(lines, line)) {
    size_t first = line.find_first_not_of(" \t");
    // An empty line in its place: the database's error line numbers still name the editor's lines.
    if (first != std::string::npos && line.compare(first, 6, "DEFINE") == 0) line.clear();
    result += line;
    result += '\n';
  }
  if (!script.empty() && script.back() != '\n' && !result.empty()) result.pop_back();
  return result;
}

std::vector<std::string> FindMacros(const std::string& script) {
  std::vector<std::string> names;
  ScanMacros(script, [&](size_t at, size_t length) {
    std::string name = script.substr(at + 1, length - 1);
    for (const auto& n : names) {
      if (n == name) return;
    }
    names.push_back(std::move(name));
  });
  return names;
}

std::string ReplaceMacro(const std::string& script, const std::string& name, const std::string& value) {
  std::string result;
  size_t last = 0;
  ScanMacros(script, [&](size_t at, size_t length) {
    if (script.compare(at + 1, length - 1, name) != 0 || length - 1 != name.size()) return;
    result.append(script, last, at - last);
    result += value;
    last = at + length;
  });
  result.append(script, last, std::string::npos);
  return result;
}

}  // namespace quarrow
