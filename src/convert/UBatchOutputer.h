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

// The item grid of the execution page, as the grid outputer sees it.
class TResultGrid {
 public:
  virtual ~TResultGrid() = default;
  virtual int RowCount() const = 0;
  virtual std::string Cell(int column, int row) const = 0;
  virtual void SetCell(int column, int row, const std::string& text) = 0;
  // A column whose cells choose from a list; the outputer adds a missing item before choosing it.
  virtual bool IsListColumn(int /*column*/) const { return false; }
  virtual void AddListItem(int /*column*/, const std::string& /*text*/) {}
};

enum class TResultColour { Red, Purple, Green, Olive };
// "Failed" red, "Partly" purple, "Success" green, anything else olive.
TResultColour ResultColour(const std::string& result);

// One grid row per item: the result and records of the item whose name the row holds.
class TGridBatchOutputer : public TBatchOutputer {
 public:
  TResultGrid* Grid = nullptr;  // not owned
  int CurrentRow = -1;
  int NameColumn = 0;
  int ResultColumn = 1;
  int RecordsColumn = 2;
  int DestColumn = -1;  // -1: the grid shows no destination

  void AttachGrid(TResultGrid* grid) { Grid = grid; }
  // The row whose name is exactly `name`, else the first equal to it ignoring case; else the row stays.
  void SetItem(const std::string& name) override;
  void SetResult(const std::string& text) override;
  void SetRecords(long long n) override;
  void SetDestName(const std::string& text) override;
  void Clear() override;
  void SetItemCount(int) override {}
  void SetTotalRecords(long long) override {}
  void ShowMessage(const std::string&) override {}

 private:
  bool HasRow() const { return Grid != nullptr && CurrentRow >= 0 && CurrentRow < Grid->RowCount(); }
};

}  // namespace quarrow
