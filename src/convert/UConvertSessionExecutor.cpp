#include "convert/UConvertSessionExecutor.h"

#include <cstdio>
#include <stdexcept>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "convert/UTemplateSession.h"
#include "db/UDBObjectFactory.h"
#include "engine/ULoadSettings.h"
#include "engine/URunContext.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/StopSignals.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UTableDestOptions.h"

namespace quarrow {

TConvertSessionExecutor::TConvertSessionExecutor() : converter_(std::make_unique<TGridDataConverter>()) {
  converter_->Progress = progress_;
  converter_->CancelToken = &stopper_.Token();
  converter_->StatementsCancelled = &stopper_.StatementsCancelled();
}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  auto* convertSession = dynamic_cast<TConvertSession*>(session);
  if (convertSession == nullptr) throw std::runtime_error("TConvertSessionExecutor needs a conversion session");
  Session = session;
  ConvertSession = convertSession;
  context_ = convertSession->RunContext();
  // The run's owner stops it through its context as well as through Stop.
  if (context_ != nullptr) SetCancelToken(&context_->Cancel);
}

void TConvertSessionExecutor::SetPlan(TRunPlan plan, TRunContext& context) {
  Session = nullptr;
  ConvertSession = nullptr;
  ownPlan_ = std::move(plan);
  plan_ = &ownPlan_;
  context_ = &context;
  SetCancelToken(&context.Cancel);
}

void TConvertSessionExecutor::RunSliceOf(const TConvertSessionExecutor& owner, TRunContext& context) {
  plan_ = owner.plan_;
  context_ = &context;
  ItemCount = owner.ItemCount;
  converter_->Log = &context.Log();
}

TRunContext* TConvertSessionExecutor::RunContext() const { return context_; }

TLogger& TConvertSessionExecutor::Log() const {
  const TRunContext* context = RunContext();
  return context != nullptr ? context->Log() : TLog::Global();
}

int TConvertSessionExecutor::TablesCreated() const {
  const TRunContext* context = RunContext();
  return context != nullptr ? context->TablesCreated() : 0;
}

void TConvertSessionExecutor::Report(const std::string& text) {
  if (Outputer != nullptr) Outputer->Output(text);
  Log().Debug(text);
}

void TConvertSessionExecutor::Stop() {
  // Items converting at once see the request at their next record.
  const bool sayItNow = stopper_.Stop();
  converter_->Stop();
  if (sayItNow) {
    if (Outputer != nullptr) Outputer->Output("Stopped");
    return;
  }
  progress_->StopAsked();
}

void TConvertSessionExecutor::ReportStopped() {
  if (stopper_.TakeStoppedLine() && Outputer != nullptr) Outputer->Output("Stopped");
}

bool TConvertSessionExecutor::StopWanted() const { return stopper_.Token().IsCancelled() || StopSignal() != 0; }

void TConvertSessionExecutor::SetCancelToken(TCancelToken* token) {
  stopper_.SetCancelToken(token);
  converter_->CancelToken = &stopper_.Token();
}

void TConvertSessionExecutor::ShareRunWith(TConvertSessionExecutor& lane) {
  stopper_.ShareWith(lane.stopper_);
  lane.converter_->CancelToken = &lane.stopper_.Token();
  lane.converter_->StatementsCancelled = &lane.stopper_.StatementsCancelled();
  lane.progress_ = progress_;
  lane.isLane_ = true;
  lane.Observer = Observer;
  lane.converter_->Progress = progress_;
  // Several items count at once: they add to the run's rows; none is "the" current item.
  lane.converter_->ProgressAsCurrent = false;
}

void TConvertSessionExecutor::NoteItemStarted(int index, const std::string& name) {
  // A lane's items are counted by the run of items at once, under the names of its item map.
  if (!isLane_) progress_->ItemStarted(index, name);
  if (Observer != nullptr) Observer->ItemStarted(index, name);
}

void TConvertSessionExecutor::NoteItemEnded(int index, const TItemResult& result) {
  if (!isLane_) progress_->ItemEnded(index);
  if (Observer != nullptr) Observer->ItemEnded(index, result);
}

void TConvertSessionExecutor::WriteTemplateSession() { quarrow::WriteTemplateSession(*ConvertSession, Log()); }

void WriteTemplateSession(TConvertSession& session, TLogger& log) {
  std::string file;
  try {
    file = AppDataFolder("Quarrow") + "recent." + session.Extension;
    WriteFileAtomically(file, "");
  } catch (const std::exception& error) {
    log.Debug("Cannot create template session file \"" + file + "\": " + error.what());
    return;
  }
  try {
    session.WriteToFile(file);
    log.Debug(ReadFileBytes(file));
  } catch (const std::exception& error) {
    log.Debug(std::string("Cannot dump session file: ") + error.what());
  }
}

namespace {

// Lets the observer hear the outputer's lines while the run lasts.
class TObservedLines {
 public:
  TObservedLines(TOutputer* outputer, TRunObserver* observer) : outputer_(observer != nullptr ? outputer : nullptr) {
    if (outputer_ != nullptr) outputer_->OnLine = [observer](const std::string& text) { observer->LogLine(text); };
  }
  ~TObservedLines() {
    if (outputer_ != nullptr) outputer_->OnLine = nullptr;
  }
  TObservedLines(const TObservedLines&) = delete;
  TObservedLines& operator=(const TObservedLines&) = delete;

 private:
  TOutputer* outputer_;
};

}  // namespace

bool TConvertSessionExecutor::Execute() {
  TRunScope run(stopper_);
  TObservedLines lines(Outputer, Observer);
  try {
    if (ConvertSession != nullptr) {
      if (Interactive) WriteTemplateSession();
      ownPlan_ = CompileRunPlan(*ConvertSession);
      for (TRunPlanItem& item : ownPlan_.Items) item.StrictColumnNames = StrictColumnNames;
      plan_ = &ownPlan_;
    } else if (context_ == nullptr) {
      throw std::runtime_error("TConvertSessionExecutor has no session");
    }
    if (context_ == nullptr) {
      // A session bound to no databases: its items fail as they find none.
      ownContext_ = std::make_unique<TRunContext>(TDatabaseSides{}, TLoadSettings{}, TLog::Global());
      context_ = ownContext_.get();
    }
    ItemCount = plan_->ItemCount();
    converter_->Log = &context_->Log();
    if (BatchOutputer != nullptr) {
      BatchOutputer->Clear();
      BatchOutputer->SetItemCount(ItemCount);
    }
    ConvertOutputer = dynamic_cast<TConvertOutputer*>(Outputer);
    if (ConvertOutputer != nullptr) {
      ConvertOutputer->SetStatus(&converter_->Status());
      ConvertOutputer->Bind();
    }
    Convert();
    return true;
  } catch (const std::exception& error) {
    if (Outputer != nullptr) Outputer->Output(error.what());
    Log().Error(std::string("In TConvertSessionExecutor.Execute, ") + error.what());
    return false;
  }
}

TItemResult TConvertSessionExecutor::ConvertItem(int i) {
  const double start = TickCount();
  const int createdBefore = TablesCreated();
  rowsRan_ = false;
  TItemResult result = RunItem(i);
  DescribeRun(result, rowsRan_, start, createdBefore);
  NoteItemEnded(i, result);
  return result;
}

void TConvertSessionExecutor::DescribeRun(TItemResult& result, bool rowsRan, double startTick, int tablesCreatedBefore) {
  result.Seconds = (TickCount() - startTick) / 1000.0;
  static const std::pair<TLoadKind, const char*> kActions[] = {{TLoadKind::Append, "appended"},
                                                                 {TLoadKind::Replace, "emptied, appended"},
                                                                 {TLoadKind::Update, "updated"},
                                                                 {TLoadKind::Upsert, "upserted"},
                                                                 {TLoadKind::StructOnly, ""}};
  std::string action = "appended";
  for (const auto& [type, done] : kActions) {
    if (runner_ && runner_->PlanItem().Dest.LoadType == type) action = done;
  }
  if (TablesCreated() > tablesCreatedBefore) action = action.empty() ? "created" : "created, " + action;
  result.Action = action;
  if (!rowsRan) return;
  const TConvertStatus& status = converter_->Status();
  result.Read = status.Succeeded + status.ErrorCount + status.Dropped;
  result.Rejected = status.ErrorCount;
  if (status.ErrorCount > 0 && runner_) result.BadFile = runner_->Item().BadFileCreator().FileName;
}

TItemResult TConvertSessionExecutor::RunItem(int i) {
  // What creating the item's table and its indexes has to say goes into the item's log.
  TItemNoticeScope notices([this](const std::string& text) {
    if (Outputer != nullptr) Outputer->Output(text);
  });
  // A Stop from another thread ends what runs on the item's connections (preparing a query's
  // item runs the query).
  TRunningStatements::TScope running(stopper_.Statements(), RunConnections());
  const TRunPlanItem& planItem = plan_->Items.at(static_cast<size_t>(i));
  TakeRunner(std::make_unique<TItemRunner>(planItem, *context_, planItem.ContinuesSet() ? runner_.get() : nullptr));
  std::string name;
  try {
    runner_->Configure();
    name = runner_->SourceName();
    if (BatchOutputer != nullptr) BatchOutputer->SetItem(name);
  } catch (const std::exception& error) {
    if (name.empty()) name = "Item on index: " + std::to_string(i);
    NoteItemStarted(i, name);
    if (StoppedFromOutside()) {
      Log().Debug(std::string("Stopped in ConvertSession.ConfigOne: ") + error.what());
      return {.Name = name, .Result = "Partly"};
    }
    ReportFailure(error, "ConvertSession.ConfigOne(" + std::to_string(i) + ")", 0);
    return {.Name = name, .Result = "Failed"};
  }
  NoteItemStarted(i, name);
  if (runner_->NeedsDataTransfer()) {
    rowsRan_ = true;
    converter_->ConvertItem = &runner_->Item();
    try {
      converter_->Execute();
    } catch (const std::exception& error) {
      if (StoppedFromOutside()) {
        // The stop cancelled a statement of the item (or a row's): that is how it stopped, not a
        // failure. The rows stored before it count, as for any stop.
        Log().Debug(std::string("Stopped in GridDataConverter.Execute: ") + error.what());
        const int stored = converter_->Status().Succeeded;
        ReportItemStatus("Partly", stored);
        return {.Name = name, .Result = "Partly", .Records = stored, .DestName = DestNameOrEmpty()};
      }
      std::string reason = converter_->CurrentStep.empty() ? error.what() : converter_->CurrentStep;
      char text[160];
      std::snprintf(text, sizeof text, "MaybeExceptReason: %s , DataIndex: %d. ", reason.c_str(),
                    converter_->RecordsInLoop);
      Log().Debug(text);
      // The rows the item stored before it failed are in the target and count.
      const int stored = converter_->Status().Succeeded;
      ReportFailure(error, "GridDataConverter.Execute", stored);
      return {.Name = name, .Result = "Failed", .Records = stored, .DestName = DestNameOrEmpty()};
    }
  }
  // What is left for after the rows (the indexes of a created table) failing leaves the rows
  // stored but the item not whole.
  bool afterRowsFailed = false;
  try {
    runner_->AfterRows();
  } catch (const std::exception& error) {
    ReportItemNotice(kLogError, error.what());
    afterRowsFailed = true;
  }
  const TConvertStatus& status = converter_->Status();
  std::string result = converter_->IsStopped() || status.ErrorCount > 0 || afterRowsFailed ? "Partly" : "Success";
  ReportItemStatus(result, status.Succeeded);
  return {.Name = name, .Result = result, .Records = status.Succeeded, .DestName = DestNameOrEmpty()};
}

void TConvertSessionExecutor::AddResult(TItemResult result, bool rolledBack) {
  Results.push_back(std::move(result));
  ForgetRolledBackRows(rolledBack);
}

void TConvertSessionExecutor::ForgetRolledBackRows(bool rolledBack) {
  if (!rolledBack || Results.empty()) return;
  const std::string dest = Results.back().DestName;
  for (TItemResult& item : Results) {
    if (item.DestName != dest) continue;
    item.Result = "Failed";
    item.Records = 0;
  }
}

std::string TConvertSessionExecutor::DestNameOrEmpty() { return runner_ ? runner_->DestName() : std::string(); }

void TConvertSessionExecutor::TakeRunner(std::unique_ptr<TItemRunner> runner) {
  const TDataWriter* working = converter_->WorkingWriter();
  if (runner_ && runner_->OwnsWriter(working)) {
    workingDest_ = runner_->SharedDest();
  } else if (working == nullptr) {
    workingDest_.reset();
  }
  runner_ = std::move(runner);
}

std::vector<TUniConnection*> TConvertSessionExecutor::RunConnections() const {
  std::vector<TUniConnection*> connections;
  const TRunContext* context = RunContext();
  if (context == nullptr) return connections;
  for (TDBObjectFactory* factory : {context->Databases.Source, context->Databases.Target}) {
    if (factory != nullptr) connections.push_back(&factory->GetConnection());
  }
  return connections;
}

void TConvertSessionExecutor::Convert() {
  const std::string word = "tables";
  TotalConverted = 0;
  Results.clear();
  progress_->StartRun(ItemCount, TickCount());
  Report("Start Convert");
  const int lanes = LanesForRun();
  if (lanes > 1) {
    ConvertInParallel(lanes);
  } else {
    for (int i = 0; i < ItemCount && !StopWanted(); ++i) {
      TItemResult result = ConvertItem(i);
      AddResult(std::move(result), converter_->TakeRolledBackLoad());
      ReportStopped();
    }
  }
  // A destination shared by the items of a set is finished once, also when the run ended early.
  try {
    converter_->FinishSharedWriter();
  } catch (const std::exception& error) {
    ReportFailure(error, "GridDataConverter.FinishSharedWriter", 0);
    if (!Results.empty()) Results.back().Result = "Failed";
    ForgetRolledBackRows(converter_->TakeRolledBackLoad());
  }
  ReportStopped();
  converter_->ConvertItem = nullptr;
  runner_.reset();
  workingDest_.reset();
  stopper_.ResetOwn();
  progress_->SetState(TRunState::Ended);
  std::vector<std::string> failed;
  for (const TItemResult& item : Results) {
    if (item.Result != "Success") failed.push_back(item.Name);
    TotalConverted += item.Records;
  }
  const int started = static_cast<int>(Results.size());
  Report("Total Convert Records: " + std::to_string(TotalConverted));
  Report("End Convert");
  if (ItemCount > 1) {
    int f = static_cast<int>(failed.size());
    Report("Total " + std::to_string(ItemCount) + " " + word);
    Report("Converted " + std::to_string(started) + " " + word);
    Report("Succeeded " + std::to_string(started - f) + " " + word);
    Report("Failed (partly) " + std::to_string(f) + " " + word);
    if (f > 0) {
      Report("Failed (partly) " + word + ":");
      for (const auto& name : failed) Report(name);
    }
  }
  if (BatchOutputer != nullptr) BatchOutputer->SetTotalRecords(TotalConverted);
}

void TConvertSessionExecutor::ReportFailure(const std::exception& error, const std::string& place, int records) {
  if (Outputer != nullptr) {
    Outputer->Output("Convert Failed");
    Outputer->Output("ConvertSessionExecutor.Convert " + place + " Exception");
    Outputer->Output(error.what());
    if (Trim(error.what()) == "I/O error 32") Outputer->Output("Please close data file if it is opened in other application.");
  }
  ReportItemStatus("Failed", records);
  Log().Error("In " + place + ", " + error.what());
}

void TConvertSessionExecutor::ReportItemStatus(const std::string& result, int records) {
  if (BatchOutputer == nullptr) return;
  try {
    if (!runner_) return;
    ReportToBatchOutputer({.Name = runner_->SourceName(), .Result = result, .Records = records,
                           .DestName = runner_->DestName()});
  } catch (const std::exception& error) {
    Log().Debug(std::string("ReportItemStatus: ") + error.what());
  }
}

void TConvertSessionExecutor::ReportToBatchOutputer(const TItemResult& result) {
  if (BatchOutputer == nullptr) return;
  BatchOutputer->SetItem(result.Name);
  BatchOutputer->SetResult(result.Result);
  // A failed item shows the rows it stored before it failed, when there are any.
  if (result.Result != "Failed" || result.Records > 0) BatchOutputer->SetRecords(result.Records);
  BatchOutputer->SetDestName(result.DestName);
}

bool TConvertSessionExecutor::AllSucceeded() const {
  if (static_cast<int>(Results.size()) < ItemCount) return false;
  for (const auto& r : Results) {
    if (r.Result != "Success") return false;
  }
  return true;
}

}  // namespace quarrow
