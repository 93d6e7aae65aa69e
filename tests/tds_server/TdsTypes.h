#pragma once
// TDS data type codes as TYPE_INFO names them, for the codec and for the bulk-load intake.
#include <cstdint>

namespace tds::tdstype {

enum : uint8_t {
  kNull = 0x1F, kImage = 0x22, kText = 0x23, kGuid = 0x24, kIntN = 0x26, kDateN = 0x28, kTimeN = 0x29,
  kDateTime2N = 0x2A, kDateTimeOffsetN = 0x2B, kInt1 = 0x30, kBit = 0x32, kInt2 = 0x34, kInt4 = 0x38,
  kDateTim4 = 0x3A, kFlt4 = 0x3B, kMoney = 0x3C, kDateTime = 0x3D, kFlt8 = 0x3E, kNText = 0x63,
  kBitN = 0x68, kDecimalN = 0x6A, kNumericN = 0x6C, kFltN = 0x6D, kMoneyN = 0x6E, kDateTimN = 0x6F,
  kMoney4 = 0x7A, kInt8 = 0x7F, kBigVarBin = 0xA5, kBigVarChr = 0xA7, kBigBinary = 0xAD, kBigChar = 0xAF,
  kNVarChar = 0xE7, kNChar = 0xEF, kXml = 0xF1, kVariant = 0x62,
  // older forms a client may still send
  kDecimal = 0x37, kNumeric = 0x3F, kVarBinary = 0x25, kVarChar = 0x27, kBinary = 0x2D, kChar = 0x2F,
  kNVarCharLegacy = 0x67,
};

}  // namespace tds::tdstype
