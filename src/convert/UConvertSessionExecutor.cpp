#include "convert/UConvertSessionExecutor.h"

#include <cstdio>
#include <stdexcept>

#include "app/ULog.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"

namespace quarrow {

TConvertSessionExecutor::TConvertSessionExecutor() : converter_(std::make_unique<TGridDataConverter>()) {}
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  auto* convertSession = dynamic_cast<TConvertSession*>(session);
  if (convertSession == nullptr) throw std::runtime_error("TConvertSessionExecutor needs a conversion session");
  Session = session;
  ConvertSession = convertSession;
  converter_->ConvertItem = &convertSession->Item();
}

void TConvertSessionExecutor::Report(const std::string& text) {
  if (Outputer != nullptr) Outputer->Output(text);
  TLog::Global().Debug(text);
}

void TConvertSessionExecutor::Stop() {
  StopRequested = true;
  converter_->Stop();
  if (Outputer != nullptr) Outputer->Output("Stopped");
}

void TConvertSessionExecutor::WriteTemplateSession() {
  std::string file;
  try {
    file = AppDataFolder("Quarrow") + "recent." + ConvertSession->Extension;
    WriteFileAtomically(file, "");
  } catch (const std::exception& error) {
    TLog::Global().Debug("Cannot create template session file \"" + file + "\": " + error.what());
    return;
  }
  try {
    ConvertSession->WriteToFile(file);
    TLog::Global().Debug(ReadFileBytes(file));
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("Cannot dump session file: ") + error.what());
  }
}

bool TConvertSessionExecutor::Execute() {
  try {
    if (ConvertSession == nullptr) throw std::runtime_error("TConvertSessionExecutor has no session");
    if (Interactive) WriteTemplateSession();
    ItemCount = ConvertSession->ItemCount();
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
    TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + error.what());
    return false;
  }
}

void TConvertSessionExecutor::Convert() {
  const std::string word = "tables";
  TotalConverted = 0;
  Results.clear();
  std::vector<std::string> failed;
  Report("Start Convert");
  int started = 0;
  for (int i = 0; i < ItemCount && !StopRequested; ++i) {
    ++started;
    std::string name;
    try {
      ConvertSession->ConfigOne(i);
      name = ConvertSession->CurrentSourceName();
      if (BatchOutputer != nullptr) BatchOutputer->SetItem(name);
    } catch (const std::exception& error) {
      ReportFailure(error, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
      if (name.empty()) name = "Item on index: " + std::to_string(i);
      failed.push_back(name);
      Results.push_back({name, "Failed", 0});
      continue;
    }
    if (ConvertSession->NeedsDataTransfer()) {
      try {
        converter_->Execute();
      } catch (const std::exception& error) {
        std::string reason = converter_->CurrentStep.empty() ? error.what() : converter_->CurrentStep;
        char text[160];
        std::snprintf(text, sizeof text, "MaybeExceptReason: %s , DataIndex: %d. ", reason.c_str(),
                      converter_->RecordsInLoop);
        TLog::Global().Debug(text);
        ReportFailure(error, "GridDataConverter.Execute");
        failed.push_back(name);
        Results.push_back({name, "Failed", 0});
        continue;
      }
    }
    try {
      ConvertSession->AfterConvertOne(i);
    } catch (const std::exception& error) {
      TLog::Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(i) + "): " + error.what());
    }
    const TConvertStatus& status = converter_->Status();
    TotalConverted += status.Succeeded;
    std::string result = converter_->IsStopped() || status.ErrorCount > 0 ? "Partly" : "Success";
    if (result == "Partly") failed.push_back(name);
    Results.push_back({name, result, status.Succeeded});
    ReportItemStatus(result);
  }
  // A destination shared by the items of a set is finished once, also when the run ended early.
  try {
    converter_->FinishSharedWriter();
  } catch (const std::exception& error) {
    ReportFailure(error, "GridDataConverter.FinishSharedWriter");
    if (!Results.empty()) Results.back().Result = "Failed";
  }
  StopRequested = false;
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

void TConvertSessionExecutor::ReportFailure(const std::exception& error, const std::string& place) {
  if (Outputer != nullptr) {
    Outputer->Output("Convert Failed");
    Outputer->Output("ConvertSessionExecutor.Convert " + place + " Exception");
    Outputer->Output(error.what());
    if (Trim(error.what()) == "I/O error 32") Outputer->Output("Please close data file if it is opened in other application.");
  }
  ReportItemStatus("Failed");
  TLog::Global().Error("In " + place + ", " + error.what());
}

void TConvertSessionExecutor::ReportItemStatus(const std::string& result) {
  if (BatchOutputer == nullptr) return;
  try {
    BatchOutputer->SetItem(ConvertSession->CurrentSourceName());
    BatchOutputer->SetResult(result);
    if (result != "Failed") BatchOutputer->SetRecords(converter_->Status().Succeeded);
    BatchOutputer->SetDestName(ConvertSession->CurrentDestName());
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("ReportItemStatus: ") + error.what());
  }
}

bool TConvertSessionExecutor::AllSucceeded() const {
  if (static_cast<int>(Results.size()) < ItemCount) return false;
  for (const auto& r : Results) {
    if (r.Result != "Success") return false;
  }
  return true;
}

}  // namespace quarrow
