#pragma once
// Source of the rows of one conversion item.
#include "app/UObject.h"

namespace quarrow {

class TDBReader : public TObject {};

}  // namespace quarrow
