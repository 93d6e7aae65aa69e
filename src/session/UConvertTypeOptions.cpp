#include "session/UConvertTypeOptions.h"

#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::optional<std::string> MainSectionOfSessionFile(const std::string& path) {
  auto bytes = TryReadFileBytes(path);
  if (!bytes) return std::nullopt;
  std::string text = LowerCase(DecodeText(*bytes).text);
  for (const char* section : {"Load", "Unload", "Import", "Export", "Convert"}) {
    if (text.find("[" + LowerCase(section) + "]") != std::string::npos) return std::string(section);
  }
  return std::nullopt;
}

void TConvertTypeOptions::FillTypesFromConvertType() {
  size_t to = ConvertType.find("To");
  if (to == std::string::npos) return;
  if (SourceType.empty()) SourceType = ConvertType.substr(0, to);
  if (DestType.empty()) DestType = ConvertType.substr(to + 2);
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateForConvertType(std::string_view convertType) {
  auto options = std::make_unique<TConvertTypeOptions>();
  options->ConvertType = std::string(convertType);
  options->FillTypesFromConvertType();
  return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromSessionFile(const std::string& path) {
  auto section = MainSectionOfSessionFile(path);
  if (!section) return nullptr;
  auto options = std::make_unique<TConvertTypeOptions>();
  options->LoadFromFile(path, *section);
  if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
  return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Copy(const TConvertTypeOptions& options) {
  auto copy = std::make_unique<TConvertTypeOptions>(options);
  copy->FillTypesFromConvertType();
  return copy;
}

void TConvertTypeOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && ConvertType == o->ConvertType && SourceType == o->SourceType && DestType == o->DestType &&
         SourceStoreType == o->SourceStoreType;
}

std::string TConvertTypeOptions::Describe() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

bool TConvertTypeOptions::IsSetType(std::string_view type) { return type.find("Set") != std::string_view::npos; }

std::string TConvertTypeOptions::ItemWord(std::string_view type) { return type == "TableSet" ? "tables" : "items"; }

}  // namespace quarrow
