#pragma once
// The error report: the windowed mode shows a dialog, the command line writes to standard error.
// The window installs its own presenter; the core never depends on it.
#include <functional>
#include <string_view>

namespace quarrow {

using TErrorReportPresenter = std::function<void(std::string_view message, std::string_view details)>;

void SetErrorReportPresenter(TErrorReportPresenter presenter);
void ShowErrorReport(std::string_view message, std::string_view details = {});

}  // namespace quarrow
