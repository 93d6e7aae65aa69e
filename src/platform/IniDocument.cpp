/*
 * Holds an INI text as a list of parsed lines, each keeping its original text, its kind and its
 * trimmed name, so an edit changes only the lines it touches and Text writes everything else back
 * as it was, comments and blank lines included. FindSection, SectionEnd and FindKey do every
 * lookup, comparing names with SameText; they answer the first matching section and the first
 * matching key inside it. New sections go at the end and new keys after a section's last entry.
 * MergeRepeatedSections folds each later repeat of a section into the first one.
 */
#include "platform/IniDocument.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {
// The "not found" answer of the Find helpers; no line index can reach this value.
constexpr size_t kNone = static_cast<size_t>(-1);
}

IniDocument::IniDocument(std::string_view text) {
  // Any one CRLF in the text marks the whole document as CRLF.
  if (text.find("\r\n") != std::string_view::npos) lineBreak_ = "\r\n";
  for (auto& line : SplitLines(text)) lines_.push_back(ParseLine(std::move(line)));
}

// A line that starts with '[' is a section; a line that holds '=' and does not start with ';' is
// an entry. Any other line, blank, comment or text without '=', belongs to neither kind and is
// only carried through.
IniDocument::Line IniDocument::ParseLine(std::string text) {
  Line line;
  std::string_view trimmed = TrimView(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    // The last "]" closes the name, as with the Windows profile functions: a name may hold "]"
    // (a registry key named after the file /data/shop]2024.db).
    size_t close = trimmed.rfind(']');
    line.kind = LineKind::Section;
    // "[ shop]2024.db ]" gives "shop]2024.db"; a header without ']' takes the rest of the line, so
    // "[abc" gives "abc", and "[]" gives "".
    line.name = Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (!trimmed.empty() && trimmed.front() != ';') {
    size_t eq = trimmed.find('=');
    if (eq != std::string_view::npos) {
      line.kind = LineKind::Entry;
      // The name ends at the first '=', so a key cannot hold '=', while the value may hold more of
      // them.
      line.name = Trim(trimmed.substr(0, eq));
    }
  }
  line.text = std::move(text);
  return line;
}

size_t IniDocument::FindSection(std::string_view section) const {
  std::string_view wanted = TrimView(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::Section && SameText(lines_[i].name, wanted)) return i;
  }
  return kNone;
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
  return i;
}

size_t IniDocument::FindKey(size_t header, std::string_view key) const {
  std::string_view wanted = TrimView(key);
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == LineKind::Entry && SameText(lines_[i].name, wanted)) return i;
  }
  return kNone;
}

// Only the first matching section is searched, so keys in a later repeat stay hidden until
// MergeRepeatedSections; "Key = a b " reads as "a b".
std::optional<std::string> IniDocument::ReadRaw(std::string_view section, std::string_view key) const {
  size_t header = FindSection(section);
  if (header == kNone) return std::nullopt;
  size_t index = FindKey(header, key);
  if (index == kNone) return std::nullopt;
  const std::string& text = lines_[index].text;
  return Trim(std::string_view(text).substr(text.find('=') + 1));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
  auto raw = ReadRaw(section, key);
  if (!raw) return std::string(fallback);
  std::string& value = *raw;
  // One pair of matching quotes is removed after trimming, so Key = " a " gives " a ", while "\"x"
  // stays as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

void IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Refused because Text would write such a value as separate lines, which a later read would
  // parse as new entries.
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("The value of \"" + std::string(key) + "\" holds a line break");
  }
  size_t header = FindSection(section);
  if (header == kNone) {
    // A blank line separates the new section from the text above, unless the document is empty or
    // already ends in a blank line.
    if (!lines_.empty() && !TrimView(lines_.back().text).empty()) lines_.push_back(ParseLine(""));
    lines_.push_back(ParseLine("[" + Trim(section) + "]"));
    lines_.push_back(ParseLine(Trim(key) + "=" + std::string(value)));
    return;
  }
  size_t index = FindKey(header, key);
  if (index != kNone) {
    // Keep the key as it was spelled; only the value changes.
    Line& line = lines_[index];
    // The text up to and including '=' is kept, so "Port = 80" written with "81" becomes "Port
    // =81".
    line.text = line.text.substr(0, line.text.find('=') + 1) + std::string(value);
    return;
  }
  // New keys go after the last non-blank line of the section, ahead of the blank lines that
  // separate it from the next one.
  size_t insertAt = SectionEnd(header);
  while (insertAt > header + 1 && TrimView(lines_[insertAt - 1].text).empty()) --insertAt;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                ParseLine(Trim(key) + "=" + std::string(value)));
}

bool IniDocument::SectionExists(std::string_view section) const { return FindSection(section) != kNone; }

bool IniDocument::ValueExists(std::string_view section, std::string_view key) const {
  return ReadRaw(section, key).has_value();
}

// Repeated headers appear once, under the spelling of their first occurrence.
std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    if (line.kind != LineKind::Section) continue;
    bool seen = false;
    for (const auto& name : names) seen = seen || SameText(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  size_t header = FindSection(section);
  if (header == kNone) return names;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    // Entries of the first matching section only, in file order; repeated keys are all listed.
    if (lines_[i].kind == LineKind::Entry) names.push_back(lines_[i].name);
  }
  return names;
}

std::vector<std::string> IniDocument::SectionValues(std::string_view section) const {
  std::vector<std::string> values;
  size_t header = FindSection(section);
  if (header == kNone) return values;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind != LineKind::Entry) continue;
    const std::string& text = lines_[i].text;
    // Each entry is given as its trimmed name, "=" and its trimmed value; quotes are not removed
    // here, unlike in ReadString.
    values.push_back(lines_[i].name + "=" + Trim(std::string_view(text).substr(text.find('=') + 1)));
  }
  return values;
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  size_t header = FindSection(section);
  if (header == kNone) return;
  size_t index = FindKey(header, key);
  // Only the first matching key of the first matching section is removed.
  if (index != kNone) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void IniDocument::MergeRepeatedSections() {
  size_t i = 0;
  while (i < lines_.size()) {
    // A header is a repeat when FindSection, which finds the first match, answers an earlier line.
    if (lines_[i].kind != LineKind::Section || FindSection(lines_[i].name) == i) {
      ++i;
      continue;
    }
    const std::string section = lines_[i].name;
    const size_t end = SectionEnd(i);
    std::vector<Line> entries;
    for (size_t k = i + 1; k < end; ++k) {
      if (lines_[k].kind == LineKind::Entry) entries.push_back(lines_[k]);
    }
    // The repeat's header and all its lines go, comments and blank lines included; `i` is not
    // advanced because the next line has moved into it.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i), lines_.begin() + static_cast<std::ptrdiff_t>(end));
    for (const Line& entry : entries) {
      // Through WriteString a key the first section already has takes the later value, and a new
      // key is added after its entries; the value passed is everything after '=', not trimmed.
      WriteString(section, entry.name, std::string_view(entry.text).substr(entry.text.find('=') + 1));
    }
  }
}

void IniDocument::EraseSection(std::string_view section) {
  size_t header;
  // Loops until no header of that name is left, removing each repeat together with its lines.
  while ((header = FindSection(section)) != kNone) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
  }
}

// Every line, the last one included, is followed by `lineBreak`, so the output always ends with a
// line break.
std::string IniDocument::Text(std::string_view lineBreak) const {
  std::string out;
  for (const auto& line : lines_) {
    out += line.text;
    out += lineBreak;
  }
  return out;
}

}  // namespace quarrow
