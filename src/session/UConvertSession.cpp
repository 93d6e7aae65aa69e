/*
 * Implements the session that owns a conversion's six option models and runs each whole-session
 * operation over them. The constructor builds the models through the factory so that their classes
 * follow the convert type. Models() fixes one order, and binding, loading, saving, comparing and
 * logging all walk the models in that order. LoadFromFile checks the file, records it, and has
 * each model read and refresh from the main section. A convert type that is still empty after that
 * is taken from the file's extension.
 */
#include "session/UConvertSession.h"

#include <cerrno>
#include <filesystem>

#include "base/ULog.h"
#include "engine/URunContext.h"
#include "platform/FileSystem.h"
#include "session/UConvertSessionObjectFactory.h"

namespace quarrow {

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> convertTypeOptions,
                                 const TConvertSessionObjectFactory& factory)
    : factory_(factory), convertTypeOptions_(std::move(convertTypeOptions)) {
  // The item map is built from both set models, so the source and destination sets must exist
  // before it; the factory picks all three classes from the convert type's shape.
  sourceSetOptions_ = factory_.NewSourceSetOptions(*convertTypeOptions_);
  destSetOptions_ = factory_.NewDestSetOptions(*convertTypeOptions_);
  itemMapOptions_ = factory_.NewItemMapOptions(*convertTypeOptions_, *sourceSetOptions_, *destSetOptions_);
  rowsSelectOptions_ = std::make_unique<TConvertRowsSelectOptions>();
  miscOptions_ = std::make_unique<TConvertMiscOptions>();
}

// Equals pairs models by position in this vector, so both sessions list them in the same order;
// the order is also the order models are saved, loaded and refreshed.
std::vector<TDataConvertModel*> TConvertSession::Models() const {
  return {convertTypeOptions_.get(), sourceSetOptions_.get(), destSetOptions_.get(),
          itemMapOptions_.get(),     rowsSelectOptions_.get(), miscOptions_.get()};
}

void TConvertSession::SetRunContext(TRunContext* context) {
  TTaskSession::SetRunContext(context);
  for (TDataConvertModel* model : Models()) model->BindRunContext(context);
}

void TConvertSession::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) ThrowFileError("Cannot open session file", path, ENOENT);
  // The file must contain at least one of the five bracketed section names, matched in any letter
  // case, or loading stops before any model is touched.
  if (!MainSectionOfSessionFile(path)) {
    throw std::runtime_error("\"" + path +
                             "\" is not a session file: it has none of the sections [Load], [Unload], [Import], "
                             "[Export] and [Convert]");
  }
  FileName = path;
  AddToRecentFiles(path);
  // A section already set on the session is kept; only an empty one defaults to "Convert".
  if (Section.empty()) Section = "Convert";
  TMyIniFile ini(std::filesystem::absolute(path).string());
  LoadFromIni(ini);
  // Only when the file named no convert type is it derived from the extension, for example ".ulq"
  // gives "QueryToTable" with the database factory; an unregistered extension leaves it empty.
  if (convertTypeOptions_->ConvertType.empty()) {
    convertTypeOptions_->ConvertType = factory_.ConvertTypeOfExtension(std::filesystem::path(path).extension().string());
  }
}

void TConvertSession::LoadFromIni(TMyIniFile& ini) {
  if (Section.empty()) Section = "Convert";
  for (TDataConvertModel* model : Models()) {
    model->LoadFromIni(ini, Section);
    // Each model refreshes right after it loads and before the next model loads, so refreshing
    // follows the order of Models().
    model->Refresh();
  }
}

bool TConvertSession::Equals(const TTaskSession& other) const {
  const auto* o = dynamic_cast<const TConvertSession*>(&other);
  // A session of any other class never compares equal.
  if (!o) return false;
  auto mine = Models();
  auto theirs = o->Models();
  if (mine.size() != theirs.size()) return false;
  for (size_t i = 0; i < mine.size(); ++i) {
    if (!mine[i]->Equals(*theirs[i])) return false;
  }
  return true;
}

void TConvertSession::WriteToFile(const std::string& path) {
  if (Section.empty()) Section = "Convert";
  TMyIniFile ini(path);
  TIniUpdateScope update(ini);
  for (TDataConvertModel* model : Models()) model->SaveToIni(ini, Section);
}

bool TConvertSession::IsBlank() const {
  // A session tied to a file is never blank; otherwise it is blank when the destination has no
  // description or the item map holds zero items.
  if (!FileName.empty()) return false;
  if (destSetOptions_->Description().empty()) return true;
  return ItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewEmptyCopy() const {
  // The copy keeps only the convert type options, with empty types refilled from the convert type;
  // every other model starts fresh from the factory.
  return factory_.NewSession(TConvertTypeOptions::Copy(*convertTypeOptions_));
}

std::string TConvertSession::Describe() const {
  return "From : " + sourceSetOptions_->Description() + "\r\nTo : " + destSetOptions_->Description();
}

void TConvertSession::ConfigOne(int index) {
  itemMapOptions_->SelectItem(index);
  // With no bound run context the descriptions go to the global log.
  TLogger& log = RunContext() != nullptr ? RunContext()->Log() : TLog::Global();
  for (TDataConvertModel* model : Models()) log.Debug(model->Describe());
}

std::string TConvertSession::CurrentSourceName() {
  std::string name = sourceSetOptions_->SourceOptions().ShortName();
  // When the current source has no short name, the whole source set's description is shown
  // instead.
  return name.empty() ? sourceSetOptions_->Description() : name;
}

std::string TConvertSession::CurrentDestName() {
  std::string name = destSetOptions_->DestOptions().ShortName();
  return name.empty() ? destSetOptions_->Description() : name;
}

}  // namespace quarrow
