#pragma once
// The data-access layer's field kinds, in the order the program's settings and session files know
// them, and the groups the engine works with.
#include <string_view>

namespace quarrow {

enum class TFieldType {
  Unknown, String, Smallint, Integer, Word, Boolean, Float, Currency, BCD, Date, Time, DateTime, Bytes, VarBytes,
  AutoInc, Blob, Memo, Graphic, FmtMemo, ParadoxOle, DBaseOle, TypedBinary, Cursor, FixedChar, WideString, Largeint,
  ADT, Array, Reference, DataSet, OraBlob, OraClob, Variant, Interface, IDispatch, Guid, TimeStamp, FMTBcd,
  FixedWideChar, WideMemo, OraTimeStamp, OraInterval, LongWord, Shortint, Byte, Extended, Connection, Params, Stream,
  TimeStampOffset, Object, Single
};

// "ftString", "ftWideMemo", ... as the names read in logs and settings.
std::string_view FieldTypeName(TFieldType type);
bool IsDateKind(TFieldType type);
bool IsNumberKind(TFieldType type);
bool IsBinaryLobKind(TFieldType type);
bool IsTextLobKind(TFieldType type);
inline bool IsLobKind(TFieldType type) { return IsBinaryLobKind(type) || IsTextLobKind(type); }

}  // namespace quarrow
