#pragma once
// Base of every option object of a conversion session: each writes its keys into the session's
// main section, reads them back, and compares its persistent values with another object of the
// same class (that comparison decides whether a session has unsaved changes).
#include <string>
#include <string_view>

#include "base/UMyIniFile.h"
#include "base/UObject.h"

namespace quarrow {

class TRunContext;

class TDataConvertModel : public TObject {
 public:
  // The run context of the model's session (not owned; nullptr: none, the model works from its
  // file alone). Binding takes in what a model reads of the databases when it is made, so a
  // session is bound before it is loaded; models holding other models bind those too.
  void BindRunContext(TRunContext* context) {
    context_ = context;
    ContextBound();
  }
  TRunContext* RunContext() const { return context_; }

  // Writes or reads through one open INI file, so a session saves all its models in one go.
  virtual void SaveToIni(TMyIniFile& ini, std::string_view section) = 0;
  virtual void LoadFromIni(TMyIniFile& ini, std::string_view section) = 0;
  // False for an object of another class.
  virtual bool Equals(const TDataConvertModel& other) const = 0;
  // Recomputes derived data from the persistent values; called after loading.
  virtual void Refresh() {}
  virtual std::string Describe() const { return "DataConvertModel class " + ClassName(); }

  // The file forms: saving replaces the file once with all keys written; loading expands the path.
  void SaveToFile(const std::string& path, std::string_view section);
  void LoadFromFile(const std::string& path, std::string_view section);

 protected:
  virtual void ContextBound() {}

 private:
  TRunContext* context_ = nullptr;
};

// `other` as the class of `self`, or nullptr when it is of another class.
template <typename T>
const T* SameClass(const T& self, const TDataConvertModel& other) {
  return typeid(self) == typeid(other) ? static_cast<const T*>(&other) : nullptr;
}

}  // namespace quarrow
