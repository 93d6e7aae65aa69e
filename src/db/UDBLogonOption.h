#pragma once
// Logon parameters of one database kind and their stores.
#include "app/UObject.h"

namespace quarrow {

class TDBLogonOption : public TObject {};

}  // namespace quarrow
