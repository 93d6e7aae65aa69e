#pragma once
// The text of an INI file held line by line, so that writing one key changes that line alone and
// every other line, section and comment stays as it was. Names compare without regard to case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view text);

  // Value as written after "=", blanks around it removed; nullopt when the key is missing.
  std::optional<std::string> ReadRaw(std::string_view section, std::string_view key) const;
  // Value as the Windows profile functions return it: trimmed, one pair of enclosing quotes removed.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Replaces the value in place, or adds the key at the end of its section, or the section at the end.
  // A value must be one line: a line break would split the key and is refused.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;
  // "key=value" entries of a section, in file order.
  std::vector<std::string> SectionValues(std::string_view section) const;
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  // Moves the entries of each later section of a name already seen into the first one (a later
  // value replaces an earlier one of the same key) and drops the repeated headers.
  void MergeRepeatedSections();

  // The text with `lineBreak` after every line.
  std::string Text(std::string_view lineBreak) const;
  // "\r\n" when the parsed text used CR LF, else "\n".
  const std::string& LineBreak() const { return lineBreak_; }

 private:
  enum class LineKind { Other, Section, Entry };
  struct Line {
    std::string text;
    LineKind kind = LineKind::Other;
    std::string name;  // section name or key, trimmed
  };

  static Line ParseLine(std::string text);
  // Index of the first header of the section, or npos.
  size_t FindSection(std::string_view section) const;
  // Index range [first line after header, next header).
  size_t SectionEnd(size_t header) const;
  size_t FindKey(size_t header, std::string_view key) const;

  std::vector<Line> lines_;
  std::string lineBreak_ = "\n";
};

}  // namespace quarrow
