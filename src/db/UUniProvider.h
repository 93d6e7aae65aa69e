#pragma once
// A data-access provider (one per database kind), created by name when a side logs on.
#include "base/UObject.h"

namespace quarrow {

class TUniProvider : public TComponent {
 public:
  using TComponent::TComponent;
};

}  // namespace quarrow
