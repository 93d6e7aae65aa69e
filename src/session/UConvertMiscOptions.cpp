#include "session/UConvertMiscOptions.h"

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TConvertMiscOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", kErrorsToAllowWhenMissing);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && LogFile == o->LogFile && ErrorsToAllow == o->ErrorsToAllow;
}

bool TConvertRowsSelectOptions::IsPart() const { return LowerCase(LoadRowsType) == "part"; }

void TConvertRowsSelectOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  // A type never chosen is saved as "All", in the object too, so the saved session compares
  // equal to its file and is not reported as changed.
  if (LoadRowsType.empty()) LoadRowsType = "All";
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

std::string TConvertRowsSelectOptions::WindowError() const {
  if (!IsPart()) return {};
  if (LoadRows < 1) return "LoadRowsType=Part needs LoadRows of 1 or more, not " + std::to_string(LoadRows);
  if (SkipRows < 0) return "SkipRows cannot be negative: " + std::to_string(SkipRows);
  return {};
}

void TConvertRowsSelectOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  if (!IsPart()) {
    // The numbers have no effect: what is not a number reads as 0.
    LoadRows = ini.ReadInteger(section, "LoadRows", 0);
    SkipRows = ini.ReadInteger(section, "SkipRows", 0);
    return;
  }
  // A window that no number fixes would convert rows meant to be left out.
  LoadRows = ReadStrictInteger(ini, section, "LoadRows", 0);
  SkipRows = ReadStrictInteger(ini, section, "SkipRows", 0);
  if (std::string error = WindowError(); !error.empty()) {
    RaiseSessionKeyError(ini, LoadRows < 1 ? "LoadRows" : "SkipRows", error);
  }
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

void TLobConvertOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  ini.WriteBool(section, "ExportBlob", ExportBlob);
  ini.WriteBool(section, "ExportClob", ExportClob);
}

void TLobConvertOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  ExportBlob = ini.ReadBool(section, "ExportBlob", false);
  ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && ExportBlob == o->ExportBlob && ExportClob == o->ExportClob;
}

void TBlobUnloadOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  TLobConvertOptions::SaveToIni(ini, section);
  ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
  ini.WriteString(section, "FolderRoot", FolderRoot);
  ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
}

void TBlobUnloadOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  TLobConvertOptions::LoadFromIni(ini, section);
  ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
  FolderRoot = ini.ReadString(section, "FolderRoot", "");
  FolderFileCount = ini.ReadInteger(section, "FolderFileCount", 1000);
}

bool TBlobUnloadOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && TLobConvertOptions::Equals(other) && ToSeparateFile == o->ToSeparateFile &&
         FolderRoot == o->FolderRoot && FolderFileCount == o->FolderFileCount;
}

}  // namespace quarrow
