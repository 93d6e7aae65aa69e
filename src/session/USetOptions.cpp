#include "session/USetOptions.h"

namespace quarrow {

T1ItemSourceSetOptions::T1ItemSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> options)
    : SourceType(std::move(sourceType)), options_(std::move(options)) {}

void T1ItemSourceSetOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  options_->LoadFromIni(ini, section);
}

bool T1ItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && options_->Equals(*o->options_);
}

T1ItemDestSetOptions::T1ItemDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> options)
    : DestType(std::move(destType)), options_(std::move(options)) {}

void T1ItemDestSetOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  options_->LoadFromIni(ini, section);
}

bool T1ItemDestSetOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && options_->Equals(*o->options_);
}

}  // namespace quarrow
