#pragma once
// "DefaultFieldType" of section "DBImport" in the product's config.ini.
#include <string>

namespace quarrow {

class TDBImportSettings {
 public:
  std::string DefaultFieldType;

  // Reads config.ini at `path`; a missing file leaves the default (empty).
  void LoadFromFile(const std::string& path);
  // The process-wide settings, read from the product's config.ini at start.
  static TDBImportSettings& Instance();
};

}  // namespace quarrow
