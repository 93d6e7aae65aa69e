#pragma once
// Writes rows through a data-access connection.
#include "engine/UDBWriter.h"

namespace quarrow {

class TUniConnection;

class TUniDBWriter : public TDBWriter {
 public:
  TUniConnection* Connection = nullptr;
};

}  // namespace quarrow
