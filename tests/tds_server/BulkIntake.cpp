#include "BulkIntake.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>

#include "DateTime.h"
#include "Decimal.h"
#include "TdsTypes.h"
#include "Utf.h"

namespace tds {

namespace {

using namespace tdstype;

bool IsOneOf(uint8_t type, std::initializer_list<uint8_t> types) {
  for (uint8_t t : types) {
    if (t == type) return true;
  }
  return false;
}

uint64_t UnsignedLe(std::string_view b) {
  uint64_t v = 0;
  for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
  return v;
}

int64_t SignedLe(std::string_view b) {
  uint64_t v = UnsignedLe(b);
  if (b.size() < 8 && (static_cast<uint8_t>(b.back()) & 0x80)) v |= ~0ULL << (8 * b.size());
  return static_cast<int64_t>(v);
}

// The bytes of a value of a fixed-length type or of its nullable form; nullopt for NULL and for
// a length its type does not have.
std::optional<std::string_view> FixedBytes(Reader& r, uint8_t type) {
  switch (type) {
    case kInt1: case kBit: return r.Bytes(1);
    case kInt2: return r.Bytes(2);
    case kInt4: case kFlt4: case kMoney4: case kDateTim4: return r.Bytes(4);
    case kInt8: case kFlt8: case kMoney: case kDateTime: return r.Bytes(8);
    default: break;
  }
  const uint8_t length = r.U8();
  const bool fits = (type == kIntN && (length == 1 || length == 2 || length == 4 || length == 8)) ||
                    (type == kBitN && length == 1) ||
                    ((type == kFltN || type == kMoneyN || type == kDateTimN) && (length == 4 || length == 8)) ||
                    (type == kGuid && length == 16);
  if (!fits) return std::nullopt;
  return r.Bytes(length);
}

bool FitsInteger(int64_t v, TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return v >= 0 && v <= 255;
    case TypeId::SmallInt: return v >= -32768 && v <= 32767;
    case TypeId::Int: return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    default: return true;
  }
}

void SetInt(Value& into, int64_t v) {
  into.Clear();
  into.kind = Value::Int;
  into.i = v;
}

void SetReal(Value& into, double v) {
  into.Clear();
  into.kind = Value::Real;
  into.d = v;
}

// `into.s` already holds the text.
void MarkText(Value& into) {
  into.kind = Value::Text;
  into.unicode = false;
  into.typed = false;
}

// The days of a date as date, datetime2 and datetimeoffset carry them: three bytes from 0001-01-01.
constexpr uint64_t kLastDay = 3652058;  // 9999-12-31

}  // namespace

BulkColumnIntake::BulkColumnIntake(const InType& wire, const SqlType& column) : wire_(wire), column_(column) {
  const uint8_t t = wire.tdsType;
  const TypeId id = column.id;
  if (IsOneOf(t, {kInt1, kInt2, kInt4, kInt8, kIntN}) && IsIntegerType(id)) {
    route_ = Route::Integer;
  } else if (IsOneOf(t, {kBit, kBitN}) && id == TypeId::Bit) {
    route_ = Route::Bit;
  } else if (IsOneOf(t, {kFlt4, kFlt8, kFltN}) && (id == TypeId::Float || id == TypeId::Real)) {
    route_ = id == TypeId::Float ? Route::Float : Route::Real;
  } else if (IsOneOf(t, {kDecimalN, kNumericN, kDecimal, kNumeric}) && (id == TypeId::Decimal || id == TypeId::Numeric) &&
             wire.scale == column.scale) {
    route_ = Route::Decimal;
    decimalLimit_ = static_cast<UInt128>(Pow10(column.precision));
  } else if (IsOneOf(t, {kMoney, kMoney4, kMoneyN}) && (id == TypeId::Money || id == TypeId::SmallMoney)) {
    route_ = Route::Money;
  } else if (IsOneOf(t, {kDateTime, kDateTim4, kDateTimN}) && (id == TypeId::DateTime || id == TypeId::SmallDateTime)) {
    route_ = Route::DateTime;
  } else if (t == kDateN && id == TypeId::Date) {
    route_ = Route::Date;
  } else if (t == kDateTime2N && id == TypeId::DateTime2) {
    route_ = Route::DateTime2;
  } else if (t == kTimeN && id == TypeId::Time) {
    route_ = Route::Time;
  } else if (t == kGuid && id == TypeId::UniqueIdentifier) {
    route_ = Route::Guid;
  } else if (IsOneOf(t, {kBigVarChr, kBigChar}) && !wire.plp && id == TypeId::VarChar) {
    route_ = Route::VarChar;
  }
}

bool BulkColumnIntake::Read(Reader& r, Value& into) const {
  if (route_ != Route::AsReceived) {
    const size_t start = r.Position();
    if (ReadStored(r, into)) return true;
    r.Seek(start);
  }
  ReadValueInto(r, wire_, true, into);
  return false;
}

bool BulkColumnIntake::ReadStored(Reader& r, Value& into) const {
  // Dates and times go through the column's own rounding and range, as a converted value would.
  auto temporal = [&](DateTimeParts& moment) {
    moment.fractionDigits = 0;  // a value, not a string: no limit on its digits
    if (ToTemporalText(moment, column_, into.s) != TemporalResult::Ok) return false;
    MarkText(into);
    return true;
  };
  switch (route_) {
    case Route::AsReceived: return false;
    case Route::Integer: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      const int64_t v = b->size() == 1 ? static_cast<uint8_t>((*b)[0]) : SignedLe(*b);
      if (!FitsInteger(v, column_.id)) return false;
      SetInt(into, v);
      return true;
    }
    case Route::Bit: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      SetInt(into, (*b)[0] != 0 ? 1 : 0);
      return true;
    }
    case Route::Float:
    case Route::Real: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      double v;
      if (b->size() == 4) {
        float f;
        std::memcpy(&f, b->data(), 4);
        v = static_cast<double>(f);
      } else {
        std::memcpy(&v, b->data(), 8);
      }
      if (route_ == Route::Real) {
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return false;
        v = static_cast<double>(static_cast<float>(v));
      }
      SetReal(into, v);
      return true;
    }
    case Route::Decimal: {
      const uint8_t length = r.U8();
      if (length < 2 || length > 17) return false;
      const bool positive = r.U8() != 0;
      const std::string_view magnitude = r.Bytes(static_cast<size_t>(length - 1));
      UInt128 v = 0;
      for (size_t i = magnitude.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(magnitude[i]);
      if (v >= decimalLimit_) return false;
      FormatDecimalInto(Decimal{positive ? static_cast<Int128>(v) : -static_cast<Int128>(v), wire_.scale}, into.s);
      MarkText(into);
      return true;
    }
    case Route::Money: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      // Ten-thousandths; eight bytes come as the high half first.
      const int64_t units = b->size() == 4 ? SignedLe(*b)
                                           : static_cast<int64_t>((UnsignedLe(b->substr(0, 4)) << 32) | UnsignedLe(b->substr(4, 4)));
      if (column_.id == TypeId::SmallMoney && !FitsInteger(units, TypeId::Int)) return false;
      FormatDecimalInto(Decimal{units, 4}, into.s);
      MarkText(into);
      return true;
    }
    case Route::DateTime: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      DateTimeParts moment;
      if (b->size() == 4) {
        const auto minutes = static_cast<uint16_t>(UnsignedLe(b->substr(2, 2)));
        if (minutes >= 24 * 60) return false;
        moment = DecodeSmallDateTime(static_cast<uint16_t>(UnsignedLe(b->substr(0, 2))), minutes);
      } else {
        const auto ticks = static_cast<uint32_t>(UnsignedLe(b->substr(4, 4)));
        if (ticks >= 24 * 60 * 60 * 300) return false;
        moment = DecodeDateTime(static_cast<int32_t>(SignedLe(b->substr(0, 4))), ticks);
      }
      if (moment.year < 1 || moment.year > 9999) return false;
      return temporal(moment);
    }
    case Route::Date: {
      if (r.U8() != 3) return false;
      const uint64_t days = UnsignedLe(r.Bytes(3));
      if (days > kLastDay) return false;
      DateTimeParts moment = DecodeDate(static_cast<uint32_t>(days));
      return temporal(moment);
    }
    case Route::DateTime2: {
      const uint8_t length = r.U8();
      if (length < 6 || length > 8) return false;
      const std::string_view b = r.Bytes(length);
      const size_t timeBytes = length - 3u;
      const uint64_t days = UnsignedLe(b.substr(timeBytes, 3));
      if (days > kLastDay) return false;
      DateTimeParts moment = DecodeDate(static_cast<uint32_t>(days));
      DecodeTime(UnsignedLe(b.substr(0, timeBytes)), wire_.scale, moment);
      return temporal(moment);
    }
    case Route::Time: {
      const uint8_t length = r.U8();
      if (length < 3 || length > 5) return false;
      DateTimeParts moment;
      DecodeTime(UnsignedLe(r.Bytes(length)), wire_.scale, moment);
      return temporal(moment);
    }
    case Route::Guid: {
      auto b = FixedBytes(r, wire_.tdsType);
      if (!b) return false;
      // The first three groups travel little-endian.
      static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      static constexpr char kHex[] = "0123456789ABCDEF";
      into.s.resize(36);
      size_t at = 0;
      for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) into.s[at++] = '-';
        const auto byte = static_cast<uint8_t>((*b)[static_cast<size_t>(kOrder[i])]);
        into.s[at++] = kHex[byte >> 4];
        into.s[at++] = kHex[byte & 0x0F];
      }
      MarkText(into);
      return true;
    }
    case Route::VarChar: {
      const uint16_t length = r.U16();
      if (length == 0xFFFF) return false;
      Cp1252ToVarcharTextInto(r.Bytes(length), into.s);
      MarkText(into);
      return true;
    }
  }
  return false;
}

}  // namespace tds
