#pragma once
// Runs a whole conversion session: every item through the record loop, one after the other,
// with per-item results, totals and a stop request. One item's failure does not stop the others.
#include <memory>
#include <string>
#include <vector>

#include "convert/UBatchOutputer.h"
#include "convert/UConvertOutputer.h"
#include "convert/UGridDataConverter.h"

namespace quarrow {

class TTaskSession;
class TConvertSession;

class TSessionExecutor : public TObject {
 public:
  TTaskSession* Session = nullptr;  // not owned
  TOutputer* Outputer = nullptr;    // not owned
  // Set by the window: the run is interactive (the session is kept as the next start's template).
  bool Interactive = false;

  void SetOutputer(TOutputer* outputer) { Outputer = outputer; }
  virtual void SetSession(TTaskSession* session) = 0;
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  virtual void Convert() = 0;
};

// Per item of a run: its name and how it ended ("Success", "Partly" or "Failed").
struct TItemResult {
  std::string Name;
  std::string Result;
  int Records = 0;
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  int ItemCount = 0;
  int TotalConverted = 0;
  bool StopRequested = false;
  TConvertSession* ConvertSession = nullptr;     // not owned
  TConvertOutputer* ConvertOutputer = nullptr;   // not owned
  TBatchOutputer* BatchOutputer = nullptr;       // not owned
  // The items of the last run in order, for callers that judge the run as a whole.
  std::vector<TItemResult> Results;

  TGridDataConverter& Converter() { return *converter_; }
  void SetBatchOutputer(TBatchOutputer* outputer) { BatchOutputer = outputer; }
  void SetSession(TTaskSession* session) override;
  bool Execute() override;
  void Stop() override;
  void Convert() override;
  void Report(const std::string& text);

  // Whether every item of the last run ended "Success".
  bool AllSucceeded() const;

 private:
  void WriteTemplateSession();
  void ReportFailure(const std::exception& error, const std::string& place);
  void ReportItemStatus(const std::string& result);

  std::unique_ptr<TGridDataConverter> converter_;
};

}  // namespace quarrow
