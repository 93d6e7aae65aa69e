#pragma once
// The convert types of the main window's conversion and session actions, in the actions' order.
#include <array>

namespace quarrow::ui {

struct TWizardAction {
  const char* ConvertType;
  const char* Extension;  // of its session files, without dot
};

inline constexpr std::array<TWizardAction, 4> kWizardActions{{{"TableToTable", "uld"},
                                                              {"QueryToTable", "ulq"},
                                                              {"TableSetToTableSet", "ula"},
                                                              {"TableSetToTable", "uls"}}};

}  // namespace quarrow::ui
