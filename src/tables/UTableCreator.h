#pragma once
// CREATE TABLE and index statements of one database kind.
#include "app/UObject.h"

namespace quarrow {

class TTableCreator : public TObject {};

}  // namespace quarrow
