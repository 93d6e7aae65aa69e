#pragma once
#include "db/UDBDictionary.h"

namespace quarrow {

class TSqliteDBDictionary : public TDBDictionary {};

}  // namespace quarrow
