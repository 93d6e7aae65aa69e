#pragma once
// Dates and times: parsing the texts SQL Server accepts (us_english, mdy), rounding to each type's
// precision, the canonical stored forms, and the TDS encodings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SqlType.h"

namespace tds {

struct DateTimeParts {
  int year = 1900, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int64_t fraction = 0;  // 100-nanosecond units, 0..9999999
  int fractionDigits = 0;
  bool hasDate = false, hasTime = false, hasOffset = false;
  int offsetMinutes = 0;
};

std::optional<DateTimeParts> ParseDateTimeText(std::string_view text);
// The canonical form of a stored value; parses it back with ParseDateTimeText.
// nullopt when the value is outside the type's range; `tooPrecise` when the text has more
// fraction digits than the type accepts from a string.
enum class TemporalResult { Ok, Invalid, OutOfRange };
TemporalResult ToTemporalText(const DateTimeParts& parts, const SqlType& type, std::string& out);

int64_t DaysFromCivil(int y, int m, int d);
void CivilFromDays(int64_t days, int& y, int& m, int& d);
bool ValidDate(int y, int m, int d);
// Moves the date and time of day by `minutes` (the fraction stays): a datetimeoffset travels as
// its UTC time plus the offset, and reads back as that time moved by the offset.
void ShiftMinutes(DateTimeParts& p, int minutes);

// TDS encodings of canonical texts.
std::string EncodeDateTime(const DateTimeParts& p);       // 8 bytes
std::string EncodeSmallDateTime(const DateTimeParts& p);  // 4 bytes
std::string EncodeDate(const DateTimeParts& p);           // 3 bytes
std::string EncodeTime(const DateTimeParts& p, int scale);  // 3-5 bytes
// Decoders to canonical parts.
DateTimeParts DecodeDateTime(int32_t days, uint32_t ticks);
DateTimeParts DecodeSmallDateTime(uint16_t days, uint16_t minutes);
DateTimeParts DecodeDate(uint32_t days);
void DecodeTime(uint64_t units, int scale, DateTimeParts& p);
// Canonical text of decoded parts without range checks.
std::string FormatParts(const DateTimeParts& p, const SqlType& type);
// The same into `out`, reusing its buffer: a bulk load writes every row's value into one.
void FormatPartsInto(const DateTimeParts& p, const SqlType& type, std::string& out);

}  // namespace tds
