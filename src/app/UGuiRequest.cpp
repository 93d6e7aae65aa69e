#include "app/UGuiRequest.h"

namespace quarrow {

TGuiRequest ParseGuiRequest(const std::vector<std::string>& params) {
  TGuiRequest request;
  if (params.empty() || params.front() != kGuiOption) return request;
  request.Requested = true;
  if (params.size() == 2 && !params[1].empty()) {
    request.SessionFile = params[1];
  } else if (params.size() > 2) {
    request.Error = std::string(kGuiOption) + " takes one session file; the window runs no command-line keys";
  } else if (params.size() == 2) {
    request.Error = std::string(kGuiOption) + " was given an empty file name";
  }
  return request;
}

}  // namespace quarrow
