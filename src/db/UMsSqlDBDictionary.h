#pragma once
#include "db/UDBDictionary.h"

namespace quarrow {

class TMsSqlDBDictionary : public TDBDictionary {};

}  // namespace quarrow
