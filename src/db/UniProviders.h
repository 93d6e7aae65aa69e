#pragma once
// The providers of the data-access layer as registered classes: creating one by name is how a
// side makes sure its provider is present.
#include "db/UUniProvider.h"

namespace quarrow {

class TSQLiteUniProvider : public TUniProvider {
 public:
  using TUniProvider::TUniProvider;
};

class TSQLServerUniProvider : public TUniProvider {
 public:
  using TUniProvider::TUniProvider;
};

}  // namespace quarrow
