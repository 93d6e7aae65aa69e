#include "session/UTaskSession.h"

#include "base/UProductKey.h"
#include "platform/FileSystem.h"

namespace quarrow {

void TTaskSession::SetSessionFileSetting(const TSessionFileSetting& setting) {
  recent_.emplace(std::string(kProductRegistryKey) + "\\" + setting.RegistrySubKey);
  Filter = setting.Filter;
  Extension = setting.Extension;
  Section = setting.Section;
}

std::vector<std::string> TTaskSession::RecentFiles() const { return recent_ ? recent_->Items() : std::vector<std::string>{}; }

void TTaskSession::AddToRecentFiles(const std::string& path) {
  if (recent_) recent_->Add(path);
}

void TTaskSession::SaveToFile(const std::string& path) {
  FileName = path;
  // The backup is a courtesy: failing to make it does not stop the save.
  try {
    if (auto previous = TryReadFileBytes(path)) WriteFileAtomically(path + ".bak", *previous);
  } catch (const std::exception&) {
  }
  AddToRecentFiles(path);
  WriteToFile(path);
}

bool TTaskSession::IsChanged() const {
  if (FileName.empty()) return true;
  std::unique_ptr<TTaskSession> saved = NewEmptyCopy();
  // Read as this session was: against the same databases, or none.
  saved->SetRunContext(RunContext());
  saved->LoadFromFile(FileName);
  return !saved->Equals(*this);
}

std::string TTaskSession::Caption() const { return FileName.empty() ? Describe() : FileName; }

}  // namespace quarrow
