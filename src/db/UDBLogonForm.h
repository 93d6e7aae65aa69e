#pragma once
// The logon dialog of one database kind; the window supplies the real forms.
#include "base/UObject.h"

namespace quarrow {

class TDBLogonForm : public TComponent {
 public:
  using TComponent::TComponent;
};

}  // namespace quarrow
