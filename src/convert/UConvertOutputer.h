#pragma once
// Outputers that listen to the record loop's status: the log outputer of unattended runs and
// the progress outputer of the execution page (its text box and monitor are the window's).
#include <memory>
#include <string>

#include "convert/UConvertStatus.h"
#include "engine/UOutputer.h"
#include "engine/UProgressMonitor.h"

namespace quarrow {

class TConvertOutputer : public TOutputer {
 public:
  TConvertStatus* Status = nullptr;  // not owned

  void SetStatus(TConvertStatus* status) { Status = status; }
  // Connects the status events to the Do operations.
  void Bind();

  virtual void DoError() = 0;
  virtual void DoStop() = 0;
  virtual void DoStart() = 0;
  virtual void DoEnd() = 0;
  virtual void DoProgress() = 0;
  // Whether DoProgress does anything; the loop skips the call per record when it does not.
  virtual bool WantsProgress() const { return true; }
};

class TLogConvertOutputer : public TConvertOutputer {
 public:
  void DoError() override { Output(Status->LastError); }
  void DoStop() override { Output(Status->StopReason); }
  void DoStart() override {}
  // "n records    Elapsed: hh:mm:ss", after the source and destination descriptions.
  void DoEnd() override;
  void DoProgress() override {}
  bool WantsProgress() const override { return false; }
};

// The multi-line text box of the execution page.
class TOutputMemo {
 public:
  virtual ~TOutputMemo() = default;
  virtual void AddLine(const std::string& text) = 0;
  virtual void Clear() = 0;
};

class TProgressConvertOutputer : public TConvertOutputer {
 public:
  explicit TProgressConvertOutputer(std::unique_ptr<TGUIProgressMonitor> monitor) : Monitor(std::move(monitor)) {}

  std::unique_ptr<TGUIProgressMonitor> Monitor;
  TOutputMemo* OutputMemo = nullptr;  // not owned

  void Clear() override;
  void Output(const std::string& text) override;
  void OutputKept(const std::vector<TKeptLine>& lines) override;
  void DoError() override { Output(Status->LastError); }
  void DoStop() override {}
  void DoStart() override;
  void DoProgress() override { Monitor->Progress(Status->Succeeded); }
  void DoEnd() override;
};

}  // namespace quarrow
