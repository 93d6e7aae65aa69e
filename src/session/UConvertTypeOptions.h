#pragma once
// What kind of conversion a session is: the convert type and the source and destination kinds
// that follow from it ("TableToTable" is a "Table" source to a "Table" destination).
#include <memory>
#include <optional>
#include <string>

#include "session/UDataConvertModel.h"
#include "session/UOptionKeys.h"

namespace quarrow {

// The main section of a session file: the first of "[load]", "[unload]", "[import]", "[export]",
// "[convert]" (in that order of asking) that occurs anywhere in the lower-cased text; nullopt
// when none does.
std::optional<std::string> MainSectionOfSessionFile(const std::string& path);

class TConvertTypeOptions : public TDataConvertModel {
 public:
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::string SourceStoreType;

  static std::unique_ptr<TConvertTypeOptions> CreateForConvertType(std::string_view convertType);
  // Nullptr when the file has no main section or its section lacks a source or destination type.
  static std::unique_ptr<TConvertTypeOptions> CreateFromSessionFile(const std::string& path);
  static std::unique_ptr<TConvertTypeOptions> Copy(const TConvertTypeOptions& options);

  static const TOptionKeys<TConvertTypeOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  std::string Describe() const override;

  bool IsSourceSet() const { return IsSetType(SourceType); }
  bool IsDestSet() const { return IsSetType(DestType); }
  static bool IsSetType(std::string_view type);
  // The word for the items of a set type in summaries ("tables" for "TableSet").
  static std::string ItemWord(std::string_view type);

 private:
  // Fills an empty source or destination type by splitting the convert type at the first "To".
  void FillTypesFromConvertType();
};

}  // namespace quarrow
