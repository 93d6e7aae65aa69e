#pragma once
// Reads rows from a data-access connection, FetchRows at a time.
#include "engine/UDBReader.h"

namespace quarrow {

class TUniConnection;

class TUniDBReader : public TDBReader {
 public:
  TUniConnection* Connection = nullptr;
  int FetchRows = 50;
};

}  // namespace quarrow
