#pragma once
// TDS encodings of column metadata and values, for result sets (server to client) and for RPC
// parameters and bulk-load rows (client to server).
#include <cstdint>
#include <string>
#include <vector>

#include "SqlType.h"
#include "Value.h"
#include "Wire.h"

namespace tds {

// SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, case-insensitive, accent-sensitive, sort id 52.
inline constexpr char kCollation[5] = {0x09, 0x04, static_cast<char>(0xD0), 0x00, 0x34};

// TDS versions as the LOGIN7 packet names them.
inline constexpr uint32_t kTds71 = 0x71000001;
inline constexpr uint32_t kTds72 = 0x72090002;
inline constexpr uint32_t kTds73A = 0x730A0003;
inline constexpr uint32_t kTds73B = 0x730B0003;
inline constexpr uint32_t kTds74 = 0x74000004;

struct OutColumn {
  std::string name;
  SqlType type;
  bool nullable = true;
  bool identity = false;
  bool computed = false;
  bool updatable = false;
  std::string tableName;  // for text, ntext and image columns
};

// The type as a client of `tdsVersion` receives it (MAX types become text/ntext/image before
// 7.2, date and time types nvarchar before 7.3).
SqlType WireType(const SqlType& type, uint32_t tdsVersion);

void WriteColMetadata(Writer& w, const std::vector<OutColumn>& columns, uint32_t tdsVersion);
// One value of a ROW token, from its stored form.
void WriteColumnValue(Writer& w, const OutColumn& column, const Value& value, uint32_t tdsVersion);
// TYPE_INFO and value as RETURNVALUE tokens carry them.
void WriteTypeInfo(Writer& w, const OutColumn& column, uint32_t tdsVersion);

// TYPE_INFO of a parameter or a bulk-load column.
struct InType {
  uint8_t tdsType = 0;
  uint32_t size = 0;
  uint8_t precision = 0;
  uint8_t scale = 0;
  bool plp = false;
};
InType ReadTypeInfo(Reader& r);
// The value in the engine's form: numbers as Int/Real, exact numerics and dates as canonical
// text, strings as UTF-8 text, binaries as blobs. `bulk` selects the bulk-load form of text/image.
Value ReadValue(Reader& r, const InType& type, bool bulk);
// The same into `into`, reusing its text buffer.
void ReadValueInto(Reader& r, const InType& type, bool bulk, Value& into);
// The SQL Server type an incoming TYPE_INFO stands for (for parameter declarations).
SqlType TypeOfIn(const InType& type);

}  // namespace tds
