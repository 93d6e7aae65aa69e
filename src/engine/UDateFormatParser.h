#pragma once
// Detects and converts the date formats of text values for one database kind.
#include "app/UObject.h"

namespace quarrow {

class TDateFormatParser : public TObject {};

}  // namespace quarrow
