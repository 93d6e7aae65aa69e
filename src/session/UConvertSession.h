#pragma once
// A conversion as the user configured it: the convert type, the source and destination sides,
// how their items pair, which rows to take, the error limit and log file. It is saved to and
// loaded from a session file, and run item by item.
#include <memory>
#include <string>
#include <vector>

#include "session/UConvertMiscOptions.h"
#include "session/UConvertTypeOptions.h"
#include "session/USetOptions.h"
#include "session/UTaskSession.h"

namespace quarrow {

class TConvertSessionObjectFactory;

class TConvertSession : public TTaskSession {
 public:
  // The factory creates the option objects of the convert type and must outlive the session.
  TConvertSession(std::unique_ptr<TConvertTypeOptions> convertTypeOptions, const TConvertSessionObjectFactory& factory);

  TConvertTypeOptions& ConvertTypeOptions() { return *convertTypeOptions_; }
  const TConvertTypeOptions& ConvertTypeOptions() const { return *convertTypeOptions_; }
  TSourceSetOptions& SourceSetOptions() { return *sourceSetOptions_; }
  const TSourceSetOptions& SourceSetOptions() const { return *sourceSetOptions_; }
  TDestSetOptions& DestSetOptions() { return *destSetOptions_; }
  const TDestSetOptions& DestSetOptions() const { return *destSetOptions_; }
  TItemMapOptions& ItemMapOptions() { return *itemMapOptions_; }
  const TItemMapOptions& ItemMapOptions() const { return *itemMapOptions_; }
  TConvertRowsSelectOptions& RowsSelectOptions() { return *rowsSelectOptions_; }
  const TConvertRowsSelectOptions& RowsSelectOptions() const { return *rowsSelectOptions_; }
  TConvertMiscOptions& MiscOptions() { return *miscOptions_; }
  const TConvertMiscOptions& MiscOptions() const { return *miscOptions_; }
  // The six models in the order of saving, loading and comparing.
  std::vector<TDataConvertModel*> Models() const;

  // Binds every model, and the models they hold, to `context`.
  void SetRunContext(TRunContext* context) override;

  void LoadFromFile(const std::string& path) override;
  // Every model reads its keys from the main section `Section` of `ini` and refreshes itself
  // from the databases: a file's content and keys composed in memory give the same session.
  void LoadFromIni(TMyIniFile& ini);
  bool Equals(const TTaskSession& other) const override;
  // Every model writes its keys into the main section; one atomic replacement of the file.
  void WriteToFile(const std::string& path) override;
  bool IsBlank() const override;
  std::unique_ptr<TTaskSession> NewEmptyCopy() const override;
  std::string Describe() const override;

  int ItemCount() const { return itemMapOptions_->Count(); }
  // Makes item `index` (from 0) the current pair of the models, for editing and showing it, and
  // logs what every model holds. A run does not move the session: it runs the session's plan
  // (CompileRunPlan, session/URunPlan.h).
  void ConfigOne(int index);
  // False exactly when the current destination transfers no rows ("Struct Only").
  bool NeedsDataTransfer() { return destSetOptions_->DestOptions().NeedsDataTransfer(); }
  void AfterConvertOne(int index) { itemMapOptions_->AfterConvertOne(index); }
  // The names of the current pair as result lists show them.
  std::string CurrentSourceName();
  std::string CurrentDestName();

 private:
  const TConvertSessionObjectFactory& factory_;
  std::unique_ptr<TConvertTypeOptions> convertTypeOptions_;
  std::unique_ptr<TSourceSetOptions> sourceSetOptions_;
  std::unique_ptr<TDestSetOptions> destSetOptions_;
  std::unique_ptr<TItemMapOptions> itemMapOptions_;
  std::unique_ptr<TConvertRowsSelectOptions> rowsSelectOptions_;
  std::unique_ptr<TConvertMiscOptions> miscOptions_;
};

}  // namespace quarrow
