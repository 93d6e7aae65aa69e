#pragma once
// The record loop: runs one item from start to end, record by record, with the stop rules (a
// stop request, the error limit, the end of a row window) and the error reports of a run.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/UCancelToken.h"
#include "convert/UConvertStatus.h"
#include "convert/UProgressSnapshot.h"

namespace quarrow {

class TLogger;

class TIterativeConverter : public TObject {
 public:
  TIterativeConverter();
  ~TIterativeConverter() override;

  int MaxErrors = 0;
  int LoggedErrors = 0;
  int RecordsInLoop = 0;
  std::string CurrentStep;
  // Called after every record so that a window can repaint and take a Stop; a listener that
  // does real work throttles itself (by time or record count), the loop only calls it.
  std::function<void()> ProcessMessages;
  // Where the loop logs (not owned): its run's logger, the global one when unset.
  TLogger* Log = nullptr;
  TLogger& RunLog() const;
  // Where the loop tells its counts after every record (not owned); nullptr tells nobody.
  // `ProgressAsCurrent`: this loop's item is the run's only one converting.
  TProgressSnapshot* Progress = nullptr;
  bool ProgressAsCurrent = true;
  // A stop asked from outside the loop (not owned): the loop ends at the next record.
  const TCancelToken* CancelToken = nullptr;
  // Set once a stop cancelled the statements running for the item (not owned): a row that fails
  // then ends the item instead of counting as rejected.
  const TCancelToken* StatementsCancelled = nullptr;

  TConvertStatus& Status() { return *status_; }
  // Runs one item; failures before the first record or that end the item are raised after
  // CleanUp has run. A failure once rows went to the writer says in its message which rows of the
  // item are stored, and Status().Succeeded counts them.
  bool Execute();
  void Stop() { stopped_ = true; }
  bool IsStopped() const { return stopped_; }

  void ReportException(const std::exception& error);
  void ReportRecordError(const std::string& text, const std::exception& error);

 protected:
  virtual void Init() {}
  virtual void StartConvert();
  virtual void EndConvert();
  virtual void CleanUp() {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool IsTotalUnknown() { return status_->TotalRows == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int RecordIndex() = 0;

  // After a failure once rows went to the writer (and after CleanUp): a sentence saying which
  // rows of the item are stored; sets Status().Succeeded to their number.
  virtual std::string StoredRowsReport() { return {}; }

  bool ShouldStop();
  bool CancelRequested() const { return CancelToken != nullptr && CancelToken->IsCancelled(); }
  bool StatementCancelled() const { return StatementsCancelled != nullptr && StatementsCancelled->IsCancelled(); }
  // Tells Progress the item's counts as they are now.
  void PublishRows();
  // Whether the failed records exceed MaxErrors; the first time, the stop reason is given.
  bool ErrorLimitReached();
  void RunLoop();

  // Set from another thread (a window's Stop button, a signal watcher) while the loop runs.
  std::atomic<bool> stopped_{false};
  bool failed_ = false;  // the run ended with an exception (set before CleanUp)
  std::unique_ptr<TConvertStatus> status_;
  TPublishedRows published_;
};

}  // namespace quarrow
