#include "db/UFieldTypes.h"

namespace quarrow {

std::string_view FieldTypeName(TFieldType type) {
  static constexpr std::string_view kNames[] = {
      "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
      "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic",
      "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
      "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
      "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
      "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
      "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};
  auto index = static_cast<size_t>(type);
  return index < std::size(kNames) ? kNames[index] : "ftUnknown";
}

bool IsDateKind(TFieldType t) {
  return t == TFieldType::Date || t == TFieldType::Time || t == TFieldType::DateTime || t == TFieldType::TimeStamp ||
         t == TFieldType::TimeStampOffset;
}

bool IsNumberKind(TFieldType t) {
  return t == TFieldType::Smallint || t == TFieldType::Integer || t == TFieldType::Word || t == TFieldType::Float ||
         t == TFieldType::Currency || t == TFieldType::BCD || t == TFieldType::AutoInc || t == TFieldType::Largeint ||
         t == TFieldType::Shortint;
}

bool IsBinaryLobKind(TFieldType t) {
  return t == TFieldType::VarBytes || t == TFieldType::Blob || t == TFieldType::Graphic || t == TFieldType::OraBlob;
}

bool IsTextLobKind(TFieldType t) {
  return t == TFieldType::Memo || t == TFieldType::FmtMemo || t == TFieldType::OraClob || t == TFieldType::WideMemo;
}

}  // namespace quarrow
