#include "session/UConvertMiscOptions.h"

#include "session/URunPlan.h"

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

const TOptionKeys<TConvertMiscOptions>& TConvertMiscOptions::Keys() {
  using K = TOptionKeys<TConvertMiscOptions>;
  static const K keys{
      K::Integer("ErrorsToAllow", &TConvertMiscOptions::ErrorsToAllow, kErrorsToAllowWhenMissing),
      K::String("LogFile", &TConvertMiscOptions::LogFile),
  };
  return keys;
}

void TConvertMiscOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TConvertMiscOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

bool TConvertRowsSelectOptions::IsPart() const { return LowerCase(LoadRowsType) == "part"; }

const TOptionKeys<TConvertRowsSelectOptions>& TConvertRowsSelectOptions::Keys() {
  using K = TOptionKeys<TConvertRowsSelectOptions>;
  // The numbers are read leniently here (what is not a number reads as 0); LoadFromIni reads them
  // again strictly when they restrict the rows.
  static const K keys{
      K::String("LoadRowsType", &TConvertRowsSelectOptions::LoadRowsType),
      K::Integer("LoadRows", &TConvertRowsSelectOptions::LoadRows, 0),
      K::Integer("SkipRows", &TConvertRowsSelectOptions::SkipRows, 0),
  };
  return keys;
}

void TConvertRowsSelectOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  // A type never chosen is saved as "All", in the object too, so the saved session compares
  // equal to its file and is not reported as changed.
  if (LoadRowsType.empty()) LoadRowsType = "All";
  Keys().Save(*this, ini, section);
}

std::string TConvertRowsSelectOptions::WindowError() const {
  return IsPart() ? RowWindowError(LoadRows, SkipRows) : std::string();
}

void TConvertRowsSelectOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  Keys().Load(*this, ini, section);
  if (!IsPart()) return;
  // A window that no number fixes would convert rows meant to be left out.
  LoadRows = ReadStrictInteger(ini, section, "LoadRows", 0);
  SkipRows = ReadStrictInteger(ini, section, "SkipRows", 0);
  if (std::string error = WindowError(); !error.empty()) {
    RaiseSessionKeyError(ini, LoadRows < 1 ? "LoadRows" : "SkipRows", error);
  }
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

const TOptionKeys<TLobConvertOptions>& TLobConvertOptions::Keys() {
  using K = TOptionKeys<TLobConvertOptions>;
  static const K keys{
      K::Bool("ExportBlob", &TLobConvertOptions::ExportBlob),
      K::Bool("ExportClob", &TLobConvertOptions::ExportClob),
  };
  return keys;
}

void TLobConvertOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TLobConvertOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TLobConvertOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

const TOptionKeys<TBlobUnloadOptions>& TBlobUnloadOptions::Keys() {
  using K = TOptionKeys<TBlobUnloadOptions>;
  static const K keys{
      K::Bool("ToSeparateFile", &TBlobUnloadOptions::ToSeparateFile),
      K::String("FolderRoot", &TBlobUnloadOptions::FolderRoot),
      K::Integer("FolderFileCount", &TBlobUnloadOptions::FolderFileCount, 1000),
  };
  return keys;
}

void TBlobUnloadOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  TLobConvertOptions::SaveToIni(ini, section);
  Keys().Save(*this, ini, section);
}

void TBlobUnloadOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  TLobConvertOptions::LoadFromIni(ini, section);
  Keys().Load(*this, ini, section);
}

bool TBlobUnloadOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && TLobConvertOptions::Equals(other) && Keys().Same(*this, *o);
}

}  // namespace quarrow
