#pragma once
// Progress of a run as a bar and three labels. The monitor computes what to show; the window
// implements TProgressView to show it, and the clock is injectable for tests.
#include <functional>
#include <string>

#include "base/UObject.h"

namespace quarrow {

class TProgressView {
 public:
  virtual ~TProgressView() = default;
  virtual void SetBar(long long position, long long maximum) = 0;
  virtual void SetPercentText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetErrorText(const std::string& text) = 0;
};

class TProgressMonitor : public TObject {
 public:
  virtual void SetTotal(long long n) = 0;
  virtual void Progress(long long n) = 0;
  virtual void Finish(long long n) = 0;
  virtual void Reset() = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
};

class TMockProgressMonitor : public TProgressMonitor {
 public:
  void SetTotal(long long) override {}
  void Progress(long long) override {}
  void Finish(long long) override {}
  void Reset() override {}
  void ShowError(const std::string&) override {}
  void ShowStatus(const std::string&) override {}
};

class TGUIProgressMonitor : public TProgressMonitor {
 public:
  using Clock = std::function<double()>;  // milliseconds
  explicit TGUIProgressMonitor(TProgressView& view, Clock clock = {});

  double StartTick = 0;
  std::string UnitWord = "records";

  void SetUpdateInterval(int interval) { updateInterval_ = interval < 1 ? 1 : interval; }
  int UpdateInterval() const { return updateInterval_; }
  void Start() { StartTick = Now(); }

  // -1 marks the total unknown.
  void SetTotal(long long n) override;
  // Refreshes only every UpdateInterval records.
  void Progress(long long n) override;
  void Finish(long long n) override;
  void Reset() override;
  void ShowError(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  void AppendStatus(const std::string& text);

 private:
  double Now() const;
  void MoveBar(long long n);

  TProgressView& view_;
  Clock clock_;
  int updateInterval_ = 1;
  long long total_ = 0;
  long long maximum_ = 0;
  bool totalUnknown_ = false;
  std::string status_;
};

}  // namespace quarrow
