#include "session/UDateFormatMatcher.h"

#include <algorithm>

#include "engine/UDateFormatParser.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string TDateFormatMatcher::GuessFromSamples(size_t column, const TSampleRows& rows) {
  TDateFormatParser* parser = Parser();
  if (parser == nullptr) return {};
  if (rows.empty() || column >= rows.front().size()) return std::string(kAutoDetect);
  const std::string raw = parser->DetectColumnFormatRaw(rows, column);
  if (SameText(raw, kCannotDetect)) return std::string(kAutoDetect);
  return parser->DisplayForm(raw);
}

std::string TDateFormatMatcher::GuessFormat(const std::string& field, size_t column, const TSampleRows& rows) {
  if (!IsEnabled() || !IsDateField(field) || Parser() == nullptr) return {};
  return GuessFromSamples(column, rows);
}

std::vector<std::string> TDateFormatMatcher::KnownFormats() {
  TDateFormatParser* parser = Parser();
  if (parser == nullptr) return {};
  // Two formats can share a display form; the list shows each once.
  std::vector<std::string> formats;
  for (const std::string& format : parser->FormatChoices()) {
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
  }
  return formats;
}

std::string TDateFormatChoices::Guess(const std::string& field, size_t column) const {
  if (!IsDateField(field)) return {};
  return column < ColumnGuesses.size() ? ColumnGuesses[column] : std::string(kAutoDetect);
}

bool TDateFormatChoices::IsDateField(const std::string& field) const {
  return !field.empty() && std::find(DateFields.begin(), DateFields.end(), field) != DateFields.end();
}

TDateFormatChoices TakeDateFormatChoices(TDateFormatMatcher& matcher, const std::vector<std::string>& fields,
                                         const TSampleRows& samples) {
  TDateFormatChoices choices;
  if (!matcher.IsEnabled() || matcher.Parser() == nullptr) return choices;
  choices.Formats = matcher.KnownFormats();
  for (const std::string& field : fields) {
    if (matcher.IsDateField(field)) choices.DateFields.push_back(field);
  }
  const size_t columns = samples.empty() ? 0 : samples.front().size();
  for (size_t column = 0; column < columns; ++column) choices.ColumnGuesses.push_back(matcher.GuessFromSamples(column, samples));
  return choices;
}

}  // namespace quarrow
