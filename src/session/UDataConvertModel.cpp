#include "session/UDataConvertModel.h"

#include <filesystem>

namespace quarrow {

void TDataConvertModel::SaveToFile(const std::string& path, std::string_view section) {
  TMyIniFile ini(path);
  TIniUpdateScope update(ini);
  SaveToIni(ini, section);
}

void TDataConvertModel::LoadFromFile(const std::string& path, std::string_view section) {
  TMyIniFile ini(std::filesystem::absolute(path).string());
  LoadFromIni(ini, section);
}

}  // namespace quarrow
