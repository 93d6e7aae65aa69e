#include "TdsCodec.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "DateTime.h"
#include "Decimal.h"
#include "TdsTypes.h"
#include "Utf.h"

namespace tds {

namespace {

using namespace tdstype;

int DecimalBytes(int precision) { return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17; }

uint8_t TdsTypeOf(const SqlType& t, bool nullable) {
  switch (t.id) {
    case TypeId::TinyInt: return nullable ? kIntN : kInt1;
    case TypeId::SmallInt: return nullable ? kIntN : kInt2;
    case TypeId::Int: return nullable ? kIntN : kInt4;
    case TypeId::BigInt: return nullable ? kIntN : kInt8;
    case TypeId::Bit: return nullable ? kBitN : kBit;
    case TypeId::Float: return nullable ? kFltN : kFlt8;
    case TypeId::Real: return nullable ? kFltN : kFlt4;
    case TypeId::Money: return nullable ? kMoneyN : kMoney;
    case TypeId::SmallMoney: return nullable ? kMoneyN : kMoney4;
    case TypeId::DateTime: return nullable ? kDateTimN : kDateTime;
    case TypeId::SmallDateTime: return nullable ? kDateTimN : kDateTim4;
    case TypeId::Decimal: return kDecimalN;
    case TypeId::Numeric: return kNumericN;
    case TypeId::Date: return kDateN;
    case TypeId::Time: return kTimeN;
    case TypeId::DateTime2: return kDateTime2N;
    case TypeId::DateTimeOffset: return kDateTimeOffsetN;
    case TypeId::Char: return kBigChar;
    case TypeId::VarChar: return kBigVarChr;
    case TypeId::Text: return kText;
    case TypeId::NChar: return kNChar;
    case TypeId::NVarChar: return kNVarChar;
    case TypeId::NText: return kNText;
    case TypeId::Binary: return kBigBinary;
    case TypeId::VarBinary: return kBigVarBin;
    case TypeId::Image: return kImage;
    case TypeId::UniqueIdentifier: return kGuid;
    case TypeId::Timestamp: return kBigBinary;
    case TypeId::Xml: return kXml;
    case TypeId::SqlVariant: return kVariant;
  }
  return kIntN;
}

void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string EncodeDecimal(const std::string& canonical, int precision, int scale) {
  auto parsed = ParseDecimalText(canonical);
  Decimal d;
  if (parsed) {
    if (auto exact = ToDecimal(*parsed, 38, scale)) d = *exact;
  }
  int bytes = DecimalBytes(precision);
  std::string out;
  out += static_cast<char>(d.unscaled < 0 ? 0 : 1);
  UInt128 magnitude = static_cast<UInt128>(d.unscaled < 0 ? -d.unscaled : d.unscaled);
  for (int i = 0; i < bytes - 1; ++i) {
    out += static_cast<char>(static_cast<uint8_t>(magnitude & 0xFF));
    magnitude >>= 8;
  }
  return out;
}

int64_t MoneyUnits(const std::string& canonical) {
  auto parsed = ParseDecimalText(canonical);
  if (!parsed) return 0;
  auto d = ToDecimal(*parsed, 38, 4);
  return d ? static_cast<int64_t>(d->unscaled) : 0;
}

std::string EncodeGuid(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c != '-') hex += c;
  }
  std::string bytes(16, '\0');
  if (hex.size() != 32) return bytes;
  auto byteAt = [&](int i) {
    return static_cast<char>(std::stoi(hex.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
  };
  static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) bytes[static_cast<size_t>(kOrder[i])] = byteAt(i);
  return bytes;
}

std::string StoredToBytes(const OutColumn& c, const SqlType& wire, const Value& v) {
  // Strings on the wire: UTF-16LE for N-types, code page 1252 for the others.
  if (IsNCharType(wire.id)) return Utf8ToUtf16LE(v.kind == Value::Text ? v.s : std::string());
  if (IsCharType(wire.id)) return Utf8ToCp1252(v.s);
  (void)c;
  return v.s;
}

std::string TextForDowngrade(const SqlType& original, const Value& v) {
  if (v.kind != Value::Text) return v.s;
  auto parts = ParseDateTimeText(v.s);
  if (!parts) return v.s;
  std::string text = FormatParts(*parts, original);
  if ((original.id == TypeId::Time || original.id == TypeId::DateTime2 || original.id == TypeId::DateTimeOffset)) {
    size_t dot = text.find('.');
    if (dot != std::string::npos) {
      size_t keep = original.scale == 0 ? dot : dot + 1 + static_cast<size_t>(original.scale);
      std::string tail = original.id == TypeId::DateTimeOffset ? text.substr(text.rfind(' ')) : "";
      text = text.substr(0, keep) + tail;
    }
  }
  return text;
}

}  // namespace

SqlType WireType(const SqlType& t, uint32_t version) {
  if (version < kTds72 && t.IsMax()) {
    if (t.id == TypeId::VarChar) return {TypeId::Text, -1, 0, 0};
    if (t.id == TypeId::NVarChar || t.id == TypeId::Xml) return {TypeId::NText, -1, 0, 0};
    if (t.id == TypeId::VarBinary) return {TypeId::Image, -1, 0, 0};
  }
  if (version < kTds72 && t.id == TypeId::Xml) return {TypeId::NText, -1, 0, 0};
  if (version < kTds73A) {
    switch (t.id) {
      case TypeId::Date: return {TypeId::NVarChar, 10, 0, 0};
      case TypeId::Time: return {TypeId::NVarChar, 16, 0, 0};
      case TypeId::DateTime2: return {TypeId::NVarChar, 27, 0, 0};
      case TypeId::DateTimeOffset: return {TypeId::NVarChar, 34, 0, 0};
      default: break;
    }
  }
  return t;
}

void WriteTypeInfo(Writer& w, const OutColumn& c, uint32_t version) {
  SqlType t = WireType(c.type, version);
  uint8_t type = TdsTypeOf(t, c.nullable);
  w.U8(type);
  switch (type) {
    case kIntN: case kBitN: case kFltN: case kMoneyN: case kDateTimN: case kGuid:
      w.U8(static_cast<uint8_t>(MaxLengthBytes(t)));
      break;
    case kDecimalN: case kNumericN:
      w.U8(static_cast<uint8_t>(DecimalBytes(t.precision)));
      w.U8(static_cast<uint8_t>(t.precision));
      w.U8(static_cast<uint8_t>(t.scale));
      break;
    case kTimeN: case kDateTime2N: case kDateTimeOffsetN:
      w.U8(static_cast<uint8_t>(t.scale));
      break;
    case kBigChar: case kBigVarChr:
      w.U16(t.IsMax() ? 0xFFFF : static_cast<uint16_t>(t.length));
      w.Bytes(std::string_view(kCollation, 5));
      break;
    case kNChar: case kNVarChar:
      w.U16(t.IsMax() ? 0xFFFF : static_cast<uint16_t>(t.length * 2));
      w.Bytes(std::string_view(kCollation, 5));
      break;
    case kBigBinary: case kBigVarBin:
      w.U16(t.IsMax() ? 0xFFFF : static_cast<uint16_t>(t.length));
      break;
    case kText: case kNText:
      w.U32(0x7FFFFFFF);
      w.Bytes(std::string_view(kCollation, 5));
      break;
    case kImage:
      w.U32(0x7FFFFFFF);
      break;
    case kXml:
      w.U8(0);
      break;
    case kVariant:
      w.U32(8009);
      break;
    default:
      break;
  }
}

void WriteColMetadata(Writer& w, const std::vector<OutColumn>& columns, uint32_t version) {
  w.U8(0x81);
  w.U16(static_cast<uint16_t>(columns.size()));
  for (const auto& c : columns) {
    uint32_t userType = c.type.id == TypeId::Timestamp ? 80 : 0;
    if (version >= kTds72) {
      w.U32(userType);
    } else {
      w.U16(static_cast<uint16_t>(userType));
    }
    uint16_t flags = 0;
    if (c.nullable) flags |= 0x0001;
    if (c.updatable) flags |= 0x0008;
    if (c.identity) flags |= 0x0010;
    if (c.computed) flags |= 0x0020;
    w.U16(flags);
    WriteTypeInfo(w, c, version);
    SqlType t = WireType(c.type, version);
    if (t.id == TypeId::Text || t.id == TypeId::NText || t.id == TypeId::Image) {
      if (version >= kTds72) w.U8(1);
      w.UsVarChar(c.tableName.empty() ? "t" : c.tableName);
    }
    w.BVarChar(c.name);
  }
}

void WriteColumnValue(Writer& w, const OutColumn& c, const Value& v, uint32_t version) {
  SqlType t = WireType(c.type, version);
  uint8_t type = TdsTypeOf(t, c.nullable);
  bool isNull = v.kind == Value::Null;
  if (t.id != c.type.id && IsTemporal(c.type.id)) {
    // Date and time types go to older clients as their text.
    Value text = isNull ? v : Value::MakeText(TextForDowngrade(c.type, v));
    OutColumn downgraded = c;
    downgraded.type = t;
    WriteColumnValue(w, downgraded, text, kTds74);
    return;
  }
  std::string& out = w.Buffer();
  switch (type) {
    case kInt1: case kInt2: case kInt4: case kInt8: case kIntN: {
      int bytes = MaxLengthBytes(t);
      if (type == kIntN) {
        w.U8(isNull ? 0 : static_cast<uint8_t>(bytes));
        if (isNull) return;
      }
      PutLe(out, static_cast<uint64_t>(v.kind == Value::Real ? static_cast<int64_t>(v.d) : v.i), bytes);
      return;
    }
    case kBit: case kBitN:
      if (type == kBitN) {
        w.U8(isNull ? 0 : 1);
        if (isNull) return;
      }
      w.U8(v.i != 0 ? 1 : 0);
      return;
    case kFlt4: case kFlt8: case kFltN: {
      int bytes = MaxLengthBytes(t);
      if (type == kFltN) {
        w.U8(isNull ? 0 : static_cast<uint8_t>(bytes));
        if (isNull) return;
      }
      double d = v.kind == Value::Int ? static_cast<double>(v.i) : v.d;
      if (bytes == 4) {
        float f = static_cast<float>(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w.U32(bits);
      } else {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w.U64(bits);
      }
      return;
    }
    case kMoney: case kMoney4: case kMoneyN: {
      int bytes = MaxLengthBytes(t);
      if (type == kMoneyN) {
        w.U8(isNull ? 0 : static_cast<uint8_t>(bytes));
        if (isNull) return;
      }
      int64_t units = MoneyUnits(v.s);
      if (bytes == 4) {
        w.U32(static_cast<uint32_t>(static_cast<int32_t>(units)));
      } else {
        w.U32(static_cast<uint32_t>(static_cast<uint64_t>(units) >> 32));
        w.U32(static_cast<uint32_t>(units & 0xFFFFFFFF));
      }
      return;
    }
    case kDateTime: case kDateTim4: case kDateTimN: {
      int bytes = MaxLengthBytes(t);
      if (type == kDateTimN) {
        w.U8(isNull ? 0 : static_cast<uint8_t>(bytes));
        if (isNull) return;
      }
      DateTimeParts p = ParseDateTimeText(v.s).value_or(DateTimeParts{});
      w.Bytes(bytes == 4 ? EncodeSmallDateTime(p) : EncodeDateTime(p));
      return;
    }
    case kDecimalN: case kNumericN: {
      if (isNull) {
        w.U8(0);
        return;
      }
      std::string bytes = EncodeDecimal(v.kind == Value::Int ? std::to_string(v.i) : v.s, t.precision, t.scale);
      w.U8(static_cast<uint8_t>(bytes.size()));
      w.Bytes(bytes);
      return;
    }
    case kDateN: case kTimeN: case kDateTime2N: case kDateTimeOffsetN: {
      if (isNull) {
        w.U8(0);
        return;
      }
      DateTimeParts p = ParseDateTimeText(v.s).value_or(DateTimeParts{});
      if (type == kDateTimeOffsetN) ShiftMinutes(p, -p.offsetMinutes);  // sent as UTC
      std::string bytes;
      if (type != kDateN) bytes += EncodeTime(p, t.scale);
      if (type != kTimeN) bytes += EncodeDate(p);
      if (type == kDateTimeOffsetN) PutLe(bytes, static_cast<uint16_t>(static_cast<int16_t>(p.offsetMinutes)), 2);
      w.U8(static_cast<uint8_t>(bytes.size()));
      w.Bytes(bytes);
      return;
    }
    case kGuid:
      w.U8(isNull ? 0 : 16);
      if (!isNull) w.Bytes(EncodeGuid(v.s));
      return;
    case kVariant: {
      // Length, base type, property bytes, properties, value: an int, or anything else as the
      // nvarchar its text is.
      if (isNull) {
        w.U32(0);
        return;
      }
      if (v.kind == Value::Int) {
        w.U32(2 + 4);
        w.U8(kInt4);
        w.U8(0);
        PutLe(out, static_cast<uint64_t>(v.i), 4);
        return;
      }
      const std::string bytes = Utf8ToUtf16LE(v.kind == Value::Real ? std::to_string(v.d) : v.s);
      w.U32(static_cast<uint32_t>(2 + 7 + bytes.size()));
      w.U8(kNVarChar);
      w.U8(7);
      w.Bytes(std::string_view(kCollation, 5));
      w.U16(static_cast<uint16_t>(std::max<size_t>(bytes.size(), 256)));
      w.Bytes(bytes);
      return;
    }
    case kText: case kNText: case kImage: {
      if (isNull) {
        w.U8(0);
        return;
      }
      std::string bytes = StoredToBytes(c, t, v);
      w.U8(16);
      w.Bytes(std::string(16, '\x01'));
      w.Bytes(std::string(8, '\0'));
      w.U32(static_cast<uint32_t>(bytes.size()));
      w.Bytes(bytes);
      return;
    }
    default: {  // character and binary types, with or without MAX
      if (t.IsMax() || type == kXml) {
        if (isNull) {
          w.U64(0xFFFFFFFFFFFFFFFFULL);
          return;
        }
        std::string bytes = StoredToBytes(c, t, v);
        w.U64(bytes.size());
        size_t pos = 0;
        while (pos < bytes.size()) {
          size_t chunk = std::min<size_t>(bytes.size() - pos, 65536);
          w.U32(static_cast<uint32_t>(chunk));
          w.Bytes(std::string_view(bytes).substr(pos, chunk));
          pos += chunk;
        }
        w.U32(0);
        return;
      }
      if (isNull) {
        w.U16(0xFFFF);
        return;
      }
      std::string bytes = StoredToBytes(c, t, v);
      w.U16(static_cast<uint16_t>(bytes.size()));
      w.Bytes(bytes);
      return;
    }
  }
}

InType ReadTypeInfo(Reader& r) {
  InType t;
  t.tdsType = r.U8();
  switch (t.tdsType) {
    case kNull: case kInt1: case kBit: case kInt2: case kInt4: case kDateTim4: case kFlt4: case kMoney:
    case kDateTime: case kFlt8: case kMoney4: case kInt8: case kDateN:
      break;
    case kIntN: case kBitN: case kFltN: case kMoneyN: case kDateTimN: case kGuid:
      t.size = r.U8();
      break;
    case kDecimalN: case kNumericN: case kDecimal: case kNumeric:
      t.size = r.U8();
      t.precision = r.U8();
      t.scale = r.U8();
      if (t.precision < 1 || t.precision > 38 || t.scale > t.precision || t.size > 17) {
        throw ProtocolError("bad decimal type info");
      }
      break;
    case kTimeN: case kDateTime2N: case kDateTimeOffsetN:
      t.scale = r.U8();
      if (t.scale > 7) throw ProtocolError("bad time scale");
      break;
    case kBigChar: case kBigVarChr: case kNChar: case kNVarChar:
      t.size = r.U16();
      r.Skip(5);
      t.plp = t.size == 0xFFFF;
      break;
    case kBigBinary: case kBigVarBin:
      t.size = r.U16();
      t.plp = t.size == 0xFFFF;
      break;
    case kVarChar: case kChar: case kVarBinary: case kBinary: case kNVarCharLegacy:
      t.size = r.U8();
      break;
    case kText: case kNText:
      t.size = r.U32();
      r.Skip(5);
      break;
    case kImage:
      t.size = r.U32();
      break;
    case kXml:
      if (r.U8() != 0) throw ProtocolError("xml schema collections are not supported");
      t.plp = true;
      break;
    default:
      throw ProtocolError("unknown type 0x" + std::to_string(t.tdsType));
  }
  return t;
}

namespace {

// A PLP value's bytes: a view into the message when it came in one chunk (as most do), else
// gathered in `gathered`.
std::optional<std::string_view> ReadPlp(Reader& r, std::string& gathered) {
  uint64_t total = r.U64();
  if (total == 0xFFFFFFFFFFFFFFFFULL) return std::nullopt;
  uint32_t chunk = r.U32();
  if (chunk == 0) return std::string_view();
  std::string_view first = r.Bytes(chunk);
  chunk = r.U32();
  if (chunk == 0) return first;
  gathered.assign(first);
  while (chunk != 0) {
    gathered.append(r.Bytes(chunk));
    if (gathered.size() > (1ULL << 31)) throw ProtocolError("PLP value too large");
    chunk = r.U32();
  }
  return std::string_view(gathered);
}

// Texts and bytes go into the buffer `into` already has: a bulk load decodes every row into the
// same values.
void FromBytesInto(uint8_t tdsType, std::string_view bytes, Value& into) {
  into.Clear();
  switch (tdsType) {
    case kNChar: case kNVarChar: case kNText: case kXml: case kNVarCharLegacy:
      into.kind = Value::Text;
      Utf16LEToUtf8Into(bytes, into.s);
      break;
    case kBigChar: case kBigVarChr: case kText: case kVarChar: case kChar:
      into.kind = Value::Text;
      into.unicode = false;
      into.s = Cp1252ToUtf8(bytes);
      break;
    default:
      into.kind = Value::Blob;
      into.s.assign(bytes);
  }
}

void Put(Value& into, const Value& v) {
  into.Clear();
  into.kind = v.kind;
  into.unicode = v.unicode;
  into.typed = v.typed;
  into.i = v.i;
  into.d = v.d;
  into.s.assign(v.s);
}

Value Typed(Value v) {
  v.typed = true;
  return v;
}

int64_t SignedLe(std::string_view b) {
  uint64_t v = 0;
  for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
  if (b.size() < 8 && (static_cast<uint8_t>(b.back()) & 0x80)) v |= ~0ULL << (8 * b.size());
  return static_cast<int64_t>(v);
}

Value Fixed(uint8_t tdsType, std::string_view b) {
  switch (tdsType) {
    case kInt1: return Value::MakeInt(static_cast<uint8_t>(b[0]));
    case kBit: case kBitN: return Value::MakeInt(b[0] != 0 ? 1 : 0);
    case kInt2: case kInt4: case kInt8: return Value::MakeInt(SignedLe(b));
    case kIntN: return b.size() == 1 ? Value::MakeInt(static_cast<uint8_t>(b[0])) : Value::MakeInt(SignedLe(b));
    case kFlt4: {
      float f;
      std::memcpy(&f, b.data(), 4);
      return Value::MakeReal(static_cast<double>(f));
    }
    case kFlt8: {
      double d;
      std::memcpy(&d, b.data(), 8);
      return Value::MakeReal(d);
    }
    case kFltN: return Fixed(b.size() == 4 ? kFlt4 : kFlt8, b);
    case kMoney4: case kMoney: case kMoneyN: {
      int64_t units = b.size() == 4 ? SignedLe(b)
                                    : static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(SignedLe(b.substr(0, 4)))) << 32) |
                                                           static_cast<uint32_t>(SignedLe(b.substr(4, 4))));
      Decimal d{units, 4};
      return Typed(Value::MakeText(FormatDecimal(d), false));
    }
    case kDateTim4: case kDateTime: case kDateTimN: {
      DateTimeParts p = b.size() == 4
                            ? DecodeSmallDateTime(static_cast<uint16_t>(SignedLe(b.substr(0, 2)) & 0xFFFF),
                                                  static_cast<uint16_t>(SignedLe(b.substr(2, 2)) & 0xFFFF))
                            : DecodeDateTime(static_cast<int32_t>(SignedLe(b.substr(0, 4))),
                                             static_cast<uint32_t>(SignedLe(b.substr(4, 4))));
      return Typed(Value::MakeText(FormatParts(p, SqlType{b.size() == 4 ? TypeId::SmallDateTime : TypeId::DateTime}), false));
    }
    case kGuid: {
      std::string text;
      static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      char hex[3];
      for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(b[static_cast<size_t>(kOrder[i])]));
        text += hex;
      }
      return Typed(Value::MakeText(text, false));
    }
    default: return Value::MakeBlob(std::string(b));
  }
}

int FixedSize(uint8_t t) {
  switch (t) {
    case kInt1: case kBit: return 1;
    case kInt2: return 2;
    case kInt4: case kDateTim4: case kFlt4: case kMoney4: return 4;
    case kMoney: case kDateTime: case kFlt8: case kInt8: return 8;
    default: return 0;
  }
}

}  // namespace

void ReadValueInto(Reader& r, const InType& t, bool bulk, Value& into) {
  switch (t.tdsType) {
    case kNull: return into.Clear();
    case kInt1: case kBit: case kInt2: case kInt4: case kDateTim4: case kFlt4: case kMoney:
    case kDateTime: case kFlt8: case kMoney4: case kInt8:
      return Put(into, Fixed(t.tdsType, r.Bytes(static_cast<size_t>(FixedSize(t.tdsType)))));
    case kIntN: case kBitN: case kFltN: case kMoneyN: case kDateTimN: case kGuid: {
      uint8_t len = r.U8();
      if (len == 0) return into.Clear();
      bool ok = (t.tdsType == kIntN && (len == 1 || len == 2 || len == 4 || len == 8)) ||
                (t.tdsType == kBitN && len == 1) || ((t.tdsType == kFltN || t.tdsType == kMoneyN || t.tdsType == kDateTimN) && (len == 4 || len == 8)) ||
                (t.tdsType == kGuid && len == 16);
      if (!ok) throw ProtocolError("bad value length");
      return Put(into, Fixed(t.tdsType, r.Bytes(len)));
    }
    case kDecimalN: case kNumericN: case kDecimal: case kNumeric: {
      uint8_t len = r.U8();
      if (len == 0) return into.Clear();
      if (len < 2 || len > 17) throw ProtocolError("bad decimal length");
      bool positive = r.U8() != 0;
      std::string_view mag = r.Bytes(static_cast<size_t>(len - 1));
      UInt128 v = 0;
      for (size_t i = mag.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(mag[i]);
      if (v > static_cast<UInt128>(Pow10(38))) throw ProtocolError("decimal out of range");
      Decimal d{positive ? static_cast<Int128>(v) : -static_cast<Int128>(v), t.scale};
      return Put(into, Typed(Value::MakeText(FormatDecimal(d), false)));
    }
    case kDateN: case kTimeN: case kDateTime2N: case kDateTimeOffsetN: {
      uint8_t len = r.U8();
      if (len == 0) return into.Clear();
      std::string_view b = r.Bytes(len);
      DateTimeParts p;
      size_t timeBytes = t.tdsType == kDateN ? 0 : len - (t.tdsType == kTimeN ? 0 : 3) - (t.tdsType == kDateTimeOffsetN ? 2 : 0);
      if (timeBytes > 5 || (t.tdsType != kDateN && timeBytes < 3) || (t.tdsType == kDateN && len != 3)) {
        throw ProtocolError("bad date/time length");
      }
      if (t.tdsType != kTimeN) {
        uint32_t days = static_cast<uint32_t>(SignedLe(b.substr(timeBytes, 3)) & 0xFFFFFF);
        if (days > 3652058) throw ProtocolError("date out of range");
        p = DecodeDate(days);
      }
      if (t.tdsType != kDateN) {
        uint64_t units = 0;
        for (size_t i = timeBytes; i-- > 0;) units = (units << 8) | static_cast<uint8_t>(b[i]);
        DecodeTime(units, t.scale, p);
      }
      SqlType as{TypeId::DateTime2, 0, 0, 7};
      if (t.tdsType == kDateN) as.id = TypeId::Date;
      if (t.tdsType == kTimeN) as.id = TypeId::Time;
      if (t.tdsType == kDateTimeOffsetN) {
        as.id = TypeId::DateTimeOffset;
        p.offsetMinutes = static_cast<int16_t>(SignedLe(b.substr(len - 2, 2)));
        ShiftMinutes(p, p.offsetMinutes);  // the time came as UTC
      }
      return Put(into, Typed(Value::MakeText(FormatParts(p, as), false)));
    }
    case kBigChar: case kBigVarChr: case kNChar: case kNVarChar: case kBigBinary: case kBigVarBin: {
      if (t.plp) {
        std::string gathered;
        auto data = ReadPlp(r, gathered);
        if (!data) return into.Clear();
        return FromBytesInto(t.tdsType, *data, into);
      }
      uint16_t len = r.U16();
      if (len == 0xFFFF) return into.Clear();
      return FromBytesInto(t.tdsType, r.Bytes(len), into);
    }
    case kXml: {
      std::string gathered;
      auto data = ReadPlp(r, gathered);
      if (!data) return into.Clear();
      return FromBytesInto(t.tdsType, *data, into);
    }
    case kVarChar: case kChar: case kVarBinary: case kBinary: case kNVarCharLegacy: {
      uint8_t len = r.U8();
      if (len == 0xFF) return into.Clear();
      return FromBytesInto(t.tdsType, r.Bytes(len), into);
    }
    case kText: case kNText: case kImage: {
      if (bulk) {
        uint8_t ptrLen = r.U8();
        if (ptrLen == 0) return into.Clear();
        r.Skip(ptrLen);
        r.Skip(8);
      }
      uint32_t len = r.U32();
      if (len == 0xFFFFFFFF) return into.Clear();
      return FromBytesInto(t.tdsType, r.Bytes(len), into);
    }
    default:
      throw ProtocolError("unknown type");
  }
}

Value ReadValue(Reader& r, const InType& t, bool bulk) {
  Value v;
  ReadValueInto(r, t, bulk, v);
  return v;
}

SqlType TypeOfIn(const InType& t) {
  switch (t.tdsType) {
    case kInt1: return {TypeId::TinyInt};
    case kInt2: return {TypeId::SmallInt};
    case kInt4: return {TypeId::Int};
    case kInt8: return {TypeId::BigInt};
    case kIntN: return {t.size == 1 ? TypeId::TinyInt : t.size == 2 ? TypeId::SmallInt : t.size == 8 ? TypeId::BigInt : TypeId::Int};
    case kBit: case kBitN: return {TypeId::Bit};
    case kFlt4: return {TypeId::Real};
    case kFlt8: return {TypeId::Float};
    case kFltN: return {t.size == 4 ? TypeId::Real : TypeId::Float};
    case kMoney: return {TypeId::Money, 0, 19, 4};
    case kMoney4: return {TypeId::SmallMoney, 0, 10, 4};
    case kMoneyN: return {t.size == 4 ? TypeId::SmallMoney : TypeId::Money, 0, t.size == 4 ? 10 : 19, 4};
    case kDateTime: return {TypeId::DateTime};
    case kDateTim4: return {TypeId::SmallDateTime};
    case kDateTimN: return {t.size == 4 ? TypeId::SmallDateTime : TypeId::DateTime};
    case kDecimalN: case kDecimal: return {TypeId::Decimal, 0, t.precision, t.scale};
    case kNumericN: case kNumeric: return {TypeId::Numeric, 0, t.precision, t.scale};
    case kDateN: return {TypeId::Date};
    case kTimeN: return {TypeId::Time, 0, 0, t.scale};
    case kDateTime2N: return {TypeId::DateTime2, 0, 0, t.scale};
    case kDateTimeOffsetN: return {TypeId::DateTimeOffset, 0, 0, t.scale};
    case kBigChar: case kChar: return {TypeId::Char, static_cast<int>(t.size)};
    case kBigVarChr: case kVarChar: return {TypeId::VarChar, t.plp ? -1 : static_cast<int>(t.size)};
    case kNChar: return {TypeId::NChar, static_cast<int>(t.size / 2)};
    case kNVarChar: return {TypeId::NVarChar, t.plp ? -1 : static_cast<int>(t.size / 2)};
    case kNVarCharLegacy: return {TypeId::NVarChar, std::max(1, static_cast<int>(t.size / 2))};
    case kText: return {TypeId::Text, -1};
    case kNText: return {TypeId::NText, -1};
    case kImage: return {TypeId::Image, -1};
    case kBigBinary: case kBinary: return {TypeId::Binary, static_cast<int>(t.size)};
    case kBigVarBin: case kVarBinary: return {TypeId::VarBinary, t.plp ? -1 : static_cast<int>(t.size)};
    case kGuid: return {TypeId::UniqueIdentifier};
    case kXml: return {TypeId::Xml, -1};
    default: return {TypeId::NVarChar, -1};
  }
}

}  // namespace tds
