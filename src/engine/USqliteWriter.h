#pragma once
// The writer for a SQLite destination: the generic database writer.
#include "engine/UUniDBWriter.h"

namespace quarrow {

class TSqliteWriter : public TUniDBWriter {};

}  // namespace quarrow
