#include "base/UErrorReport.h"

#include <iostream>

#include "platform/TerminalText.h"

namespace quarrow {

namespace {
TErrorReportPresenter& Presenter() {
  static TErrorReportPresenter presenter;
  return presenter;
}
}  // namespace

void SetErrorReportPresenter(TErrorReportPresenter presenter) { Presenter() = std::move(presenter); }

void ShowErrorReport(std::string_view message, std::string_view details) {
  if (Presenter()) {
    Presenter()(message, details);
    return;
  }
  std::cerr << TerminalText(message) << '\n';
  if (!details.empty()) std::cerr << TerminalText(details);
}

}  // namespace quarrow
