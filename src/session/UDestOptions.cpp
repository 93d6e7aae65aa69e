#include "session/UDestOptions.h"

#include <stdexcept>

#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TDestOptions::ClearFields() {
  DestFieldNames.clear();
  DateFormats.Clear();
  NullValues.Clear();
  FlaggedFields.clear();
}

void TDestOptions::Add(const TDestItemInfo& info, bool keepDateFormat) {
  DestFieldNames.push_back(info.Name);
  if (keepDateFormat && !info.Name.empty() && !info.DateFormat.empty()) DateFormats.Set(info.Name, info.DateFormat);
  if (!info.NullIf.empty()) NullValues.Set(info.Name, info.NullIf);
  if (info.Flag) FlaggedFields.push_back(info.Name);
}

void TDestOptions::AddFieldChecked(const TDestItemInfo& info) { Add(info, IsDateField(info.Name)); }

void TDestOptions::AddField(const TDestItemInfo& info) { Add(info, true); }

std::string TDestOptions::FieldName(size_t k) const { return k < DestFieldNames.size() ? DestFieldNames[k] : ""; }

std::string TDestOptions::FieldDateFormat(size_t k) const { return DateFormats.Value(FieldName(k)); }

std::string TDestOptions::FieldNullIf(size_t k) const { return NullValues.Value(FieldName(k)); }

TDataWriter& TDestOptions::DataWriter() const {
  if (dataWriter_ == nullptr) throw std::runtime_error("The destination writer is not prepared");
  return *dataWriter_;
}

}  // namespace quarrow
