#pragma once
// The application object of a database-to-database program: the per-kind factories of both sides.
#include <memory>
#include <string>
#include <vector>

#include "app/UConvertApp.h"

namespace quarrow {

class TDBObjectFactory;
class TDBConvertObjectFactory;
class TRunContext;

class TDBConvertApp : public TConvertApp {
 public:
  ~TDBConvertApp() override;
  // The singleton as a TDBConvertApp; raises "TDBConvertApp not create." when there is none.
  static TDBConvertApp& Instance();

  std::string SourceDBKind;
  std::string DestDBKind;
  TDBObjectFactory* SourceDBFactory() const { return sourceDBFactory_.get(); }
  TDBObjectFactory* DestDBFactory() const;
  TDBConvertObjectFactory* SourceConvertFactory() const { return sourceConvertFactory_.get(); }
  TDBConvertObjectFactory* DestConvertFactory() const { return destConvertFactory_.get(); }

  // A context for one run over the application's connections, with the load settings as the
  // settings files give them now and the global logger.
  std::unique_ptr<TRunContext> NewRunContext() const;

  std::string GetSystemInfo() const override;
  // "DB Type: ..." and "Version: ..." of a side whose connection is open, else "".
  std::string DatabaseInformation(bool source) const;

 protected:
  TDBConvertApp(const std::string& argv0, std::vector<std::string> params);
  // "<source kind>To<target kind>", e.g. "SqliteToMsSql" or "SqliteToSql".
  virtual std::string KindPairText() const = 0;
  virtual bool IsSameDBKind() const { return false; }
  void InitSourceDBKind();
  void InitDestDBKind();
  void CreateDBObjects() override;
  void FreeDBObjects() override;

 private:
  std::unique_ptr<TDBObjectFactory> sourceDBFactory_;
  std::unique_ptr<TDBObjectFactory> destDBFactory_;  // empty when both sides share one
  std::unique_ptr<TDBConvertObjectFactory> sourceConvertFactory_;
  std::unique_ptr<TDBConvertObjectFactory> destConvertFactory_;
};

}  // namespace quarrow
