#pragma once
// Destination of the rows of one conversion item.
#include "app/UObject.h"

namespace quarrow {

class TDBWriter : public TObject {};

}  // namespace quarrow
