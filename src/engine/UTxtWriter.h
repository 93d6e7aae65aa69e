#pragma once
// Delimited text: each value quoted (numbers optionally not), separated by a delimiter, one
// record per line ending in CR LF.
#include <string>

#include "engine/UFileWriter.h"

namespace quarrow {

class TTxtWriter : public TFlatFileWriter {
 public:
  std::string Delimiter;
  std::string QuoteChar;
  bool WriteHeader = false;
  bool TrailingDelimiter = false;
  bool QuoteAll = true;
  bool FlattenLineBreaks = true;

  void BeforeWork() override;
  void BeginRecord() override;
  void SetValue(int column, std::string_view text) override;
  // NULL: nothing between the delimiters, where an empty text is two quotes.
  void SetNull(int column) override;
  void Write() override;

 private:
  bool IsNumericSource(int column) const;
  std::string line_;
  int valuesInLine_ = 0;
};

}  // namespace quarrow
