#include "engine/UTxtWriter.h"

namespace quarrow {

void TTxtWriter::BeforeWork() {
  OpenFile();
  if (!WriteHeader) return;
  std::string header;
  for (size_t i = 0; i < OutputFieldNames.size(); ++i) {
    if (i > 0) header += Delimiter;
    header += QuoteChar + OutputFieldNames[i] + QuoteChar;
  }
  if (TrailingDelimiter) header += Delimiter;
  WriteText(header + "\r\n");
}

void TTxtWriter::BeginRecord() {
  line_.clear();
  valuesInLine_ = 0;
}

bool TTxtWriter::IsNumericSource(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= SourceFieldNames.size()) return false;
  auto it = SourceFieldKinds.find(SourceFieldNames[static_cast<size_t>(column)]);
  return it != SourceFieldKinds.end() && IsNumberKind(it->second);
}

void TTxtWriter::SetValue(int column, std::string_view text) {
  // The delimiter goes before every value but the first, which equals "after every value but the last".
  if (valuesInLine_++ > 0) line_ += Delimiter;
  if (!QuoteAll && IsNumericSource(column)) {
    line_.append(text);
    return;
  }
  line_ += QuoteChar;
  const bool doubleQuotes = QuoteChar == "\"";
  for (char c : text) {
    if (c == '"' && doubleQuotes) {
      line_ += "\"\"";
    } else if (FlattenLineBreaks && c == '\r') {
      line_ += ' ';
    } else if (FlattenLineBreaks && c == '\n') {
      continue;
    } else {
      line_ += c;
    }
  }
  line_ += QuoteChar;
}

void TTxtWriter::SetNull(int) {
  if (valuesInLine_++ > 0) line_ += Delimiter;
}

void TTxtWriter::Write() {
  if (TrailingDelimiter) line_ += Delimiter;
  line_ += "\r\n";
  WriteText(line_);
}

}  // namespace quarrow
