#pragma once
// SQL dialect of one database kind: identifiers, literals, row limits.
#include "app/UObject.h"

namespace quarrow {

class TDBHelper : public TObject {};

}  // namespace quarrow
