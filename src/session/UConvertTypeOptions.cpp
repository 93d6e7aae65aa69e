/*
 * Determines what kind of conversion a session is. It finds a session file's main section by
 * scanning the file's text, and it fills empty source and destination types by splitting the
 * convert type. The four type keys are saved, loaded and compared through one shared static key
 * table. The factories use these types to pick the shape and the option classes.
 */
#include "session/UConvertTypeOptions.h"

#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::optional<std::string> MainSectionOfSessionFile(const std::string& path) {
  auto bytes = TryReadFileBytes(path);
  if (!bytes) return std::nullopt;
  // The whole decoded text is lower-cased so section names match in any letter case; a bracketed
  // name anywhere counts, not only at a line start.
  std::string text = LowerCase(DecodeText(*bytes).text);
  // The first name found in this order wins, so a file containing both "[Convert]" and "[Load]"
  // yields "Load".
  for (const char* section : {"Load", "Unload", "Import", "Export", "Convert"}) {
    if (text.find("[" + LowerCase(section) + "]") != std::string::npos) return std::string(section);
  }
  return std::nullopt;
}

void TConvertTypeOptions::FillTypesFromConvertType() {
  // "TableSetToTable" splits at the first "To" into "TableSet" and "Table"; with no "To" nothing
  // changes, and types already set are never overwritten.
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
  // The types are read from whichever section was found, so a "Load" file and a "Convert" file are
  // read the same way.
  options->LoadFromFile(path, *section);
  // Both types must be non-empty; otherwise the caller derives the kind from the extension
  // instead.
  if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
  return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Copy(const TConvertTypeOptions& options) {
  auto copy = std::make_unique<TConvertTypeOptions>(options);
  copy->FillTypesFromConvertType();
  return copy;
}

const TOptionKeys<TConvertTypeOptions>& TConvertTypeOptions::Keys() {
  using K = TOptionKeys<TConvertTypeOptions>;
  // The table is built once on first use; saving, loading and Equals all cover exactly these four
  // keys.
  static const K keys{
      K::String("ConvertType", &TConvertTypeOptions::ConvertType),
      K::String("SourceType", &TConvertTypeOptions::SourceType),
      K::String("DestType", &TConvertTypeOptions::DestType),
      K::String("SourceStoreType", &TConvertTypeOptions::SourceStoreType),
  };
  return keys;
}

void TConvertTypeOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TConvertTypeOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TConvertTypeOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

std::string TConvertTypeOptions::Describe() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

// Any type containing "Set" is a set, for example "TableSet"; "Table" and "Query" are not.
bool TConvertTypeOptions::IsSetType(std::string_view type) { return type.find("Set") != std::string_view::npos; }

// Only "TableSet" gives "tables"; every other type, even another set type, gives "items".
std::string TConvertTypeOptions::ItemWord(std::string_view type) { return type == "TableSet" ? "tables" : "items"; }

}  // namespace quarrow
