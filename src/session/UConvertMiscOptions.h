#pragma once
// The small option objects of a session: the error limit and log file, the window of rows to
// convert, and the export of large values to files.
#include <string>

#include "engine/ULobFileOptions.h"
#include "session/UDataConvertModel.h"
#include "session/UOptionKeys.h"

namespace quarrow {

class TConvertMiscOptions : public TDataConvertModel {
 public:
  // Failed records after which an item stops; a new session allows none, a file without the key 50.
  int ErrorsToAllow = 0;
  static constexpr int kErrorsToAllowWhenMissing = 50;
  std::string LogFile;

  static const TOptionKeys<TConvertMiscOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TConvertRowsSelectOptions : public TDataConvertModel {
 public:
  // "All" or "Part"; only "part" in any letter case restricts the rows.
  std::string LoadRowsType;
  int LoadRows = 0;
  int SkipRows = 0;

  static const TOptionKeys<TConvertRowsSelectOptions>& Keys();

  bool IsPart() const;
  // Why the window cannot be used (empty when it can): with "part", at least one row to load and
  // no negative number of rows to skip.
  std::string WindowError() const;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TLobConvertOptions : public TDataConvertModel {
 public:
  bool ExportBlob = false;
  bool ExportClob = false;

  static const TOptionKeys<TLobConvertOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// The session's keys of the unload to files; the reader takes the plain options it holds.
class TBlobUnloadOptions : public TLobConvertOptions, public TLobFileOptions {
 public:
  void Assign(const TBlobUnloadOptions& other) { *this = other; }

  // The keys of the files, after the export flags of the base.
  static const TOptionKeys<TBlobUnloadOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

}  // namespace quarrow
