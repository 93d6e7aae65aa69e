#include "tables/USqliteColumnType.h"

#include <algorithm>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

bool IsDateBase(const std::string& base) {
  return base == "date" || base == "datetime" || base == "timestamp" || base == "time";
}

// Whole numbers float holds exactly.
constexpr int64_t kFloatExactLimit = int64_t{1} << 53;
constexpr int kMaxDecimalPrecision = 38;
// "2020-01-05", "05.01.2020", "01/05/2020": the longest texts of a date without a time of day.
constexpr int64_t kLongestDateText = 10;

int DigitsOf(int64_t value) {
  uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int digits = 0;
  for (; u != 0; u /= 10) ++digits;
  return digits;
}

}  // namespace

long long DeclaredLength(const std::string& args) {
  if (args.empty()) return -1;
  std::string inner = Trim(args);
  if (SameText(inner, "max")) return 0;
  long long n = StrToInt64Def(inner, -2);
  return n < 0 ? -2 : n;
}

namespace {

// The choices for one column, given its values.
class TChoice {
 public:
  TChoice(const TColumnProfile& values, int version)
      : v_(values),
        nvarcharMax_(version > 8 ? "nvarchar(MAX)" : "ntext"),  // the (MAX) types came with SQL Server 2005
        varbinaryMax_(version > 8 ? "varbinary(MAX)" : "image") {}

  const std::string& NVarCharMax() const { return nvarcharMax_; }
  const std::string& VarBinaryMax() const { return varbinaryMax_; }

  // Text of at least `length` code units and of the longest value.
  std::string Text(long long length) const {
    int64_t n = std::max<int64_t>({length, v_.LongestText, 1});
    return n <= kMaxSizedNVarChar ? "nvarchar(" + std::to_string(n) + ")" : nvarcharMax_;
  }

  // `texts` values are texts the column does not read as numbers: with blobs the values are
  // bytes, with numbers beside texts they are texts of any length; otherwise `numbers` decides.
  template <class Numbers>
  std::string ByValues(int64_t texts, Numbers numbers) const {
    if (v_.Blobs > 0) return varbinaryMax_;
    if (texts > 0) return v_.Numbers() > 0 ? nvarcharMax_ : Text(0);
    return numbers();
  }

  // name(p,s) with at least `digitsBeforePoint` and `scale`, holding every number exactly;
  // `fullPrecision` gives p = 38. Empty when no decimal type holds them all.
  std::string ExactDecimal(const std::string& name, int digitsBeforePoint, int scale, bool fullPrecision) const {
    if (v_.RealsNotPlain > 0) return {};
    if (v_.Integers > 0) digitsBeforePoint = std::max({digitsBeforePoint, DigitsOf(v_.MinInteger), DigitsOf(v_.MaxInteger)});
    if (v_.Reals > 0) {
      digitsBeforePoint = std::max(digitsBeforePoint, v_.RealDigitsBeforePoint);
      scale = std::max(scale, v_.RealDigitsAfterPoint);
    }
    if (digitsBeforePoint + scale > kMaxDecimalPrecision) return {};
    int precision = fullPrecision ? kMaxDecimalPrecision : std::max(digitsBeforePoint + scale, 1);
    return name + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
  }

  bool FloatHoldsIntegers() const {
    return v_.Integers == 0 || (v_.MinInteger >= -kFloatExactLimit && v_.MaxInteger <= kFloatExactLimit);
  }

  // Integers and reals: an exact decimal first (`decimalFirst`) or float first, else text.
  std::string MixedNumbers(const std::string& decimalName, bool decimalFirst) const {
    std::string exact = ExactDecimal(decimalName, 0, 0, true);
    if (decimalFirst && !exact.empty()) return exact;
    if (FloatHoldsIntegers()) return "float";
    return exact.empty() ? nvarcharMax_ : exact;
  }

  // Integers alone are bigint (int when `narrow` and they fit); reals beside them decide further.
  std::string WholeNumbers(bool narrow) const {
    if (v_.Reals > 0) return MixedNumbers("decimal", true);
    const bool fitsInt = v_.Integers == 0 || (v_.MinInteger >= INT32_MIN && v_.MaxInteger <= INT32_MAX);
    return narrow && fitsInt ? "int" : "bigint";
  }

 private:
  const TColumnProfile& v_;
  std::string nvarcharMax_;
  std::string varbinaryMax_;
};

}  // namespace

TProfiledAs SqliteProfiledAs(const std::string& declared) {
  const std::string type = LowerCase(Trim(declared));
  const std::string base = Trim(type.substr(0, type.find('(')));
  if (!IsDateBase(base)) return TProfiledAs::Value;
  return base == "time" ? TProfiledAs::TimeOfDay : TProfiledAs::Date;
}

std::string SqliteTypeForSqlServer(const std::string& declared, int version, const TColumnProfile& v) {
  const bool modernDates = version >= 10;  // SQL Server 2008 brought date, time and datetime2
  const TChoice choice(v, version);
  std::string type = LowerCase(Trim(declared));
  size_t open = type.find('(');
  std::string base = Trim(type.substr(0, open));
  std::string args;
  if (open != std::string::npos) {
    size_t close = type.find(')', open);
    args = type.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  const int64_t textsNotNull = v.TextsBesideNullWords;  // texts a number column does not read as NULL

  auto boundedText = [&] {
    long long n = DeclaredLength(args);
    if (n != -1 && (n <= 0 || n > kMaxSizedNVarChar)) return v.Blobs > 0 ? choice.VarBinaryMax() : choice.NVarCharMax();
    return v.Blobs > 0 ? choice.VarBinaryMax() : choice.Text(n == -1 ? 255 : n);
  };
  auto unboundedText = [&] { return v.Blobs > 0 ? choice.VarBinaryMax() : choice.NVarCharMax(); };
  // Untyped columns, BLOB-affinity names and names SQLite gives NUMERIC affinity without a
  // meaning of their own: the values alone decide; `empty` serves a column without values.
  auto byValuesAlone = [&](const std::string& empty) {
    return choice.ByValues(v.Texts, [&] {
      if (v.Numbers() == 0) return empty;
      if (v.Reals == 0) return std::string("bigint");
      return choice.MixedNumbers("decimal", false);
    });
  };

  if (base == "integer" || base == "int" || base == "tinyint") {
    return choice.ByValues(textsNotNull, [&] { return choice.WholeNumbers(base == "tinyint"); });
  }
  if (base == "boolean" || base == "bit") {
    // Boolean words are read as bits; other numbers than 0 and 1 would not survive.
    return choice.ByValues(0, [&] {
      bool bits = v.Reals == 0 && (v.Integers == 0 || (v.MinInteger >= 0 && v.MaxInteger <= 1));
      return bits ? std::string("bit") : choice.WholeNumbers(false);
    });
  }
  if (base == "real" || base == "float" || base == "double" || base == "double precision") {
    return choice.ByValues(textsNotNull, [&] { return choice.MixedNumbers("decimal", false); });
  }
  if (base == "numeric" || base == "decimal") {
    int precision = StrToIntDef(Trim(args.substr(0, args.find(','))), 0);
    int scale = args.find(',') == std::string::npos ? 0 : StrToIntDef(Trim(args.substr(args.find(',') + 1)), 0);
    return choice.ByValues(textsNotNull, [&] {
      if (precision <= 0) {
        // No precision declared: the values choose.
        if (v.Numbers() == 0) return base + "(38,19)";
        if (v.Reals == 0) return std::string("bigint");
        return choice.MixedNumbers(base, true);
      }
      precision = std::min(precision, kMaxDecimalPrecision);
      scale = std::clamp(scale, 0, precision);
      std::string exact = choice.ExactDecimal(base, precision - scale, scale, false);
      if (!exact.empty()) return exact;
      return choice.FloatHoldsIntegers() ? std::string("float") : choice.NVarCharMax();
    });
  }
  if (IsDateBase(base)) {
    // Bytes are no date, and a number among date texts is none either (only a column of numbers
    // alone reads them as Excel serials), nor a word no date format writes: such columns keep
    // their values as they are.
    if (v.Blobs > 0) return choice.VarBinaryMax();
    if (textsNotNull > 0 && v.Numbers() > 0) return choice.NVarCharMax();
    if (v.TextsNotDates > 0) return choice.NVarCharMax();
    if (!modernDates) return "datetime";
    if (base == "time") return "time(7)";
    // A date column whose texts are longer than a date alone may hold times of day, which date
    // would drop.
    if (base == "date" && v.LongestText <= kLongestDateText) return "date";
    return "datetime2(7)";
  }
  if (base == "text" || base == "clob" || base == "ntext") return unboundedText();
  if (base == "blob") return byValuesAlone(choice.VarBinaryMax());
  // char(n) too: nchar would pad shorter values with blanks.
  if (base.find("char") != std::string::npos) return boundedText();

  // Names of SQLite's own: its affinity rules decide what the column holds.
  std::string upper = UpperCase(base);
  if (upper.find("INT") != std::string::npos) return choice.ByValues(textsNotNull, [&] { return choice.WholeNumbers(false); });
  if (upper.find("CLOB") != std::string::npos || upper.find("TEXT") != std::string::npos) return unboundedText();
  if (upper.empty() || upper.find("BLOB") != std::string::npos) return byValuesAlone(choice.VarBinaryMax());
  if (upper.find("REAL") != std::string::npos || upper.find("FLOA") != std::string::npos ||
      upper.find("DOUB") != std::string::npos) {
    return choice.ByValues(textsNotNull, [&] { return choice.MixedNumbers("decimal", false); });
  }
  // NUMERIC affinity keeps text that is not a number as text.
  return byValuesAlone("nvarchar(255)");
}

}  // namespace quarrow
