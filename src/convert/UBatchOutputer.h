#pragma once
// One result per item of a multi-item session: the item progress bar of the execution page (the
// result grid comes with the window).
#include <memory>
#include <string>

#include "engine/UProgressMonitor.h"

namespace quarrow {

class TBatchOutputer : public TObject {
 public:
  virtual void SetItem(const std::string& name) = 0;
  virtual void SetResult(const std::string& text) = 0;
  virtual void SetRecords(long long n) = 0;
  virtual void SetDestName(const std::string& text) = 0;
  virtual void Clear() = 0;
  virtual void SetItemCount(int n) = 0;
  virtual void SetTotalRecords(long long n) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

// Tracks items, not records: the bar moves by one for every item that did not fail.
class TProgressBatchOutputer : public TBatchOutputer {
 public:
  explicit TProgressBatchOutputer(std::unique_ptr<TGUIProgressMonitor> monitor) : Monitor(std::move(monitor)) {}

  std::unique_ptr<TGUIProgressMonitor> Monitor;
  std::string ItemName;
  std::string DestName;
  int DoneCount = 0;
  long long Records = 0;
  int ItemTotal = 0;

  void SetItem(const std::string& name) override;
  void SetResult(const std::string& text) override;
  void SetRecords(long long n) override;
  void SetDestName(const std::string& text) override;
  void Clear() override;
  void SetItemCount(int n) override;
  void SetTotalRecords(long long n) override { Monitor->AppendStatus("Total Records: " + std::to_string(n)); }
  void ShowMessage(const std::string& text) override { Monitor->ShowError(text); }

 private:
  void Refresh();
};

}  // namespace quarrow
