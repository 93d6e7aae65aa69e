#pragma once
// A session stored in a file and remembered in its kind's most-recently-used list.
#include <memory>
#include <optional>
#include <string>

#include "base/UObject.h"
#include "platform/MruList.h"

namespace quarrow {

class TRunContext;

// Where a session kind keeps its list, how its files are offered, named and sectioned.
struct TSessionFileSetting {
  std::string RegistrySubKey;
  std::string Filter;
  std::string Extension;  // without dot
  std::string Section;
};


class TTaskSession : public TObject {
 public:
  std::string FileName;
  std::string Filter;
  std::string Extension;
  std::string Section;

  void SetSessionFileSetting(const TSessionFileSetting& setting);
  // The recent files of this session's kind, newest first (empty without a setting).
  std::vector<std::string> RecentFiles() const;
  // A working copy read from a temporary file is kept off the user's recent files.
  void ForgetRecentFiles() { recent_.reset(); }

  // An explicit save: keeps the previous file as "<path>.bak", lists the path, writes the keys.
  virtual void SaveToFile(const std::string& path);
  virtual void LoadFromFile(const std::string& path) = 0;
  virtual bool Equals(const TTaskSession& other) const = 0;
  virtual void WriteToFile(const std::string& path) = 0;
  virtual bool IsBlank() const = 0;
  virtual std::unique_ptr<TTaskSession> NewEmptyCopy() const = 0;
  virtual std::string Describe() const = 0;

  // The run context the session is run in (not owned; nullptr: none, the session works from its
  // file alone). Bound before the session is loaded, since its models read what they need of the
  // databases as they load; the context outlives the session's run.
  virtual void SetRunContext(TRunContext* context) { context_ = context; }
  TRunContext* RunContext() const { return context_; }

  // True for a session never saved, or one that differs from its file as it is now.
  bool IsChanged() const;
  std::string Caption() const;

 protected:
  void AddToRecentFiles(const std::string& path);

 private:
  std::optional<MruList> recent_;
  TRunContext* context_ = nullptr;
};

}  // namespace quarrow
