#include "convert/UConvertOutputer.h"

namespace quarrow {

void TConvertOutputer::Bind() {
  if (Status == nullptr) return;
  Status->OnError = [this](TConvertStatus&) { DoError(); };
  Status->OnStop = [this](TConvertStatus&) { DoStop(); };
  Status->OnStart = [this](TConvertStatus&) { DoStart(); };
  Status->OnEnd = [this](TConvertStatus&) { DoEnd(); };
  if (WantsProgress()) {
    Status->OnProgress = [this](TConvertStatus&) { DoProgress(); };
  } else {
    Status->OnProgress = nullptr;
  }
}

void TLogConvertOutputer::DoEnd() {
  const TConvertStatus& s = *Status;
  std::string line = std::to_string(s.Succeeded) + " records" + "    Elapsed: " + ElapsedTimeText(s.EndTick - s.StartTick);
  if (s.ErrorCount > 0) line += ".  " + std::to_string(s.ErrorCount) + " rows can not convert.";
  if (!s.SourceDesc.empty() && !s.DestDesc.empty()) {
    Output(s.SourceDesc);
    Output(s.DestDesc);
  }
  Output(line);
}

void TProgressConvertOutputer::Clear() {
  if (OutputMemo != nullptr) OutputMemo->Clear();
  Monitor->Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
  if (OutputMemo != nullptr) OutputMemo->AddLine(text);
  TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::OutputKept(const std::vector<TKeptLine>& lines) {
  if (OutputMemo != nullptr) {
    for (const TKeptLine& line : lines) OutputMemo->AddLine(line.Text);
  }
  TConvertOutputer::OutputKept(lines);
}

void TProgressConvertOutputer::DoStart() {
  Monitor->Start();
  Monitor->SetTotal(Status->TotalRows);
  Monitor->SetUpdateInterval(ProgressUpdateInterval(Status->TotalRows));
  Monitor->Progress(0);
}

void TProgressConvertOutputer::DoEnd() {
  const TConvertStatus& s = *Status;
  Monitor->SetTotal(s.TotalRows);
  Monitor->Finish(s.Succeeded);
  std::string line = std::to_string(s.Succeeded) + " records" + ",    Elapsed: " + ElapsedTimeText(s.EndTick - s.StartTick);
  if (!s.SourceDesc.empty() && !s.DestDesc.empty()) line += ".    " + s.SourceDesc + ",    " + s.DestDesc;
  line += ".    ";
  if (s.ErrorCount > 0) line += std::to_string(s.ErrorCount) + " rows can not convert.";
  Monitor->ShowStatus(line);
  Output(line);
  std::string error;
  if (!s.LastError.empty()) error = "Error, please see log.    ";
  if (!s.StopReason.empty()) error += s.StopReason;
  if (!error.empty()) Monitor->ShowError(error);
}

}  // namespace quarrow
