#pragma once
// Which destination fields take a date format, and a guess of it from the source's sample
// values. The field map offers the matcher's formats and fills in its guess; a destination
// without a date parser offers none.
#include <string>
#include <vector>

#include "engine/UTableStruct.h"

namespace quarrow {

class TDateFormatParser;

class TDateFormatMatcher {
 public:
  virtual ~TDateFormatMatcher() = default;

  // The parser whose formats the matcher offers; the base has none.
  virtual TDateFormatParser* Parser() { return nullptr; }
  // The format the samples of one column show; "Auto Detect" when no value decides, so the run
  // settles it from its own samples.
  virtual std::string GuessFromSamples(size_t column, const TSampleRows& rows);
  virtual bool IsEnabled() const { return false; }
  virtual bool IsDateField(const std::string& /*name*/) const { return false; }

  // The guess for a destination field fed from source column `column`; empty for a field that
  // takes no date format.
  std::string GuessFormat(const std::string& field, size_t column, const TSampleRows& rows);
  // The parser's formats, "Auto Detect" first; empty without a parser.
  std::vector<std::string> KnownFormats();
};

// The matcher of a table destination: the table structure's parser and date fields.
class TTableDateFormatMatcher : public TDateFormatMatcher {
 public:
  explicit TTableDateFormatMatcher(TTableStruct& table) : table_(table) {}

  TDateFormatParser* Parser() override { return &table_.DateParser(); }
  bool IsEnabled() const override { return true; }
  bool IsDateField(const std::string& name) const override { return table_.IsDateField(name); }

 private:
  TTableStruct& table_;
};

// What a field map needs of a matcher, taken at one time (on the thread that owns the options)
// so that a window can use it on its own thread without touching the parser.
struct TDateFormatChoices {
  std::vector<std::string> Formats;        // the pick list; empty: no format column
  std::vector<std::string> DateFields;     // the destination fields that take a format
  std::vector<std::string> ColumnGuesses;  // per source column, the format its samples show

  // The format for `field` fed from source column `column`: the column's guess for a date field.
  std::string Guess(const std::string& field, size_t column) const;
  bool IsDateField(const std::string& field) const;
};

TDateFormatChoices TakeDateFormatChoices(TDateFormatMatcher& matcher, const std::vector<std::string>& fields,
                                         const TSampleRows& samples);

}  // namespace quarrow
