#pragma once
// "quarrow --gui [FILE]": the window, as without parameters, with the session FILE opened in it.
// Any other parameter keeps meaning the command line.
#include <string>
#include <vector>

namespace quarrow {

inline constexpr const char* kGuiOption = "--gui";

struct TGuiRequest {
  bool Requested = false;   // the first parameter is --gui
  std::string SessionFile;  // FILE, or "" for the window alone
  std::string Error;        // why the parameters are refused (exit status 2)
};

TGuiRequest ParseGuiRequest(const std::vector<std::string>& params);

}  // namespace quarrow
