#pragma once
#include "engine/UDateFormatParser.h"

namespace quarrow {

// The date parser of a SQLite destination; this program writes to SQL Server only.
class TSqliteDateFormatParser : public TDateFormatParser {
 public:
  TSqliteDateFormatParser() { Build(); }
};

}  // namespace quarrow
