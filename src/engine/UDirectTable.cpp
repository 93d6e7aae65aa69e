#include "engine/UDirectTable.h"

#include <charconv>
#include <optional>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "engine/UStagingTable.h"
#include "engine/UDataWriter.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

const std::string kProbeTable = "#quarrow_direct_probe";

int64_t NumberOr(const TUniQuery& query, int field, int64_t otherwise) {
  if (query.IsNull(field)) return otherwise;
  const std::string_view text = query.AsString(field);
  int64_t value = otherwise;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : otherwise;
}

// The column's type as a CREATE TABLE writes it.
std::string TypeText(const TDirectColumn& c) {
  const std::string& name = c.typeName;
  if (name == "decimal" || name == "numeric") {
    return name + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  }
  if (name == "datetime2" || name == "time") return name + "(" + std::to_string(c.scale) + ")";
  if (name == "char" || name == "varchar" || name == "nchar" || name == "nvarchar" || name == "binary" ||
      name == "varbinary") {
    return name + "(" + (c.length < 0 ? std::string("max") : std::to_string(c.length)) + ")";
  }
  if (name == "float") return c.type == TDirectType::Real ? "real" : "float";
  return name;
}

// The first characters of `text` within `units` UTF-16 units (or bytes, for byte-counted types).
std::string Cut(const std::string& text, int64_t units, bool utf16) {
  if (units < 0) return text;
  size_t taken = 0, counted = 0;
  while (taken < text.size()) {
    const auto b = static_cast<unsigned char>(text[taken]);
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    const size_t weight = utf16 ? (b >= 0xF0 ? 2 : 1) : 1;
    if (counted + weight > static_cast<size_t>(units)) break;
    counted += weight;
    taken += length;
  }
  return text.substr(0, taken);
}

// The probe's values of row `k` for a column, as the binder hands them to both paths: values
// where SQL Server's conversion has something to decide (rounding, ticks, code page, padding).
TParamValue ProbeValue(const TDirectColumn& c, int k) {
  auto text = [&](const char* const (&values)[3]) { return TParamValue::Text(values[k]); };
  switch (c.type) {
    case TDirectType::WholeNumber: return TParamValue::Integer(k == 0 ? 1 : k == 1 ? 0 : c.maximum);
    case TDirectType::Bit: return TParamValue::Integer(k == 1 ? 0 : 1);
    case TDirectType::Float: return text({"0.1", "-1.5E-10", "3.141592653589793"});
    case TDirectType::Real: return text({"0.1", "16777217", "-2.5"});
    case TDirectType::Decimal: return text({"0.5", "-0.25", "0.00005"});
    case TDirectType::NText: {
      const char* const values[] = {"\xC3\x9Cn\xC3\xAF \xE6\xBC\xA2 \xF0\x9F\x98\x80 '", "a", "b c"};
      return TParamValue::Text(Cut(values[k], c.length, true));
    }
    case TDirectType::Text: {
      const char* const values[] = {"\xC3\x9Cn\xC3\xAF \xC3\xA9 '\"", "a", "b c"};
      return TParamValue::Text(Cut(values[k], c.length, false));
    }
    case TDirectType::Binary: {
      const std::string values[] = {std::string("\x00\xff\x01", 3), std::string("\x01", 1), std::string("\x7f\x00", 2)};
      return TParamValue::Bytes(values[k].substr(0, c.length < 0 ? std::string::npos : static_cast<size_t>(c.length)));
    }
    case TDirectType::Guid:
      return text({"6F9619FF-8B86-D011-B42D-00C04FC964FF", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
                   "00000000-0000-0000-0000-000000000000"});
    case TDirectType::DateTime: return text({"2020-01-05 10:30:15.128", "1753-01-01", "2020-12-31 23:59:59.999"});
    case TDirectType::SmallDateTime:
      return text({"2020-01-05 10:30:29.998", "2079-06-06 23:59:00", "2020-12-31 23:59:29.999"});
    case TDirectType::Date: return text({"2020-01-05", "1753-01-01", "9999-12-31"});
    case TDirectType::DateTime2:
      return text({"2020-01-05 10:30:15.1234567", "2020-12-31 23:59:59.9999999", "1753-01-01T10:30"});
    case TDirectType::Time: return text({"10:30:15.1234567", "23:59:59", "00:00:00.5"});
  }
  return TParamValue::Null();
}

}  // namespace

bool TDirectTable::Define(TUniConnection& connection, std::string& why, bool wholeTable) {
  columns_.clear();
  collations_.clear();
  defaults_ = false;
  fieldOf_.clear();
  hosts_.clear();
  typeTexts_.clear();
  const TTableStruct& s = creator_.Struct();
  const auto& fields = s.FieldNames;
  auto literal = [](const std::string& text) { return "N'" + ReplaceAll(text, "'", "''") + "'"; };
  TUniQuery query(&connection);
  query.SQL = "select COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, "
              "DATETIME_PRECISION, IS_NULLABLE, COLUMN_DEFAULT, COLLATION_NAME from INFORMATION_SCHEMA.COLUMNS where TABLE_SCHEMA = " +
              (Trim(s.SchemaName).empty() ? std::string("schema_name()") : literal(s.SchemaName)) +
              " and TABLE_NAME = " + literal(s.TableName) + " order by ORDINAL_POSITION";
  query.Open();
  std::vector<std::optional<TDirectColumn>> byField(fields.size());
  std::vector<std::string> collationOf(fields.size());
  for (; !query.Eof(); query.Next()) {
    const std::string name(query.AsString(0));
    const std::string dataType = LowerCase(query.AsString(1));
    size_t field = fields.size();
    for (size_t f = 0; f < fields.size(); ++f) {
      if (SameText(fields[f], name)) field = f;
    }
    if (field == fields.size()) {
      if (!wholeTable) continue;
      why = "the destination's column " + name + " is not loaded by the session";
      return false;
    }
    const bool dated = dataType == "datetime2" || dataType == "time" || dataType == "datetimeoffset";
    std::optional<TDirectColumn> column =
        DirectColumnOf(dataType, NumberOr(query, 2, -1), static_cast<int>(NumberOr(query, 3, 0)),
                       static_cast<int>(dated ? NumberOr(query, 5, 7) : NumberOr(query, 4, 0)));
    if (!column) {
      why = "bulk copy does not load column " + name + " (" + dataType + ") in its own type";
      return false;
    }
    column->nullable = query.AsString(6) != "NO";
    defaults_ = defaults_ || !query.IsNull(7);
    if (!column->Takes(creator_.ValueClass(field))) {
      why = "the values of column " + name + " (" + dataType + ") are read as another kind of value";
      return false;
    }
    if (!query.IsNull(8)) collationOf[field] = query.AsString(8);
    fieldOf_.push_back(field);
    hosts_.push_back(column->HostKind());
    byField[field] = std::move(column);
  }
  query.Close();
  if (fieldOf_.size() != fields.size()) {
    why = "the destination has no column for every field";
    return false;
  }
  for (size_t f = 0; f < byField.size(); ++f) {
    typeTexts_.push_back(TypeText(*byField[f]));
    columns_.push_back(std::move(*byField[f]));
    collations_.push_back(std::move(collationOf[f]));
  }
  return true;
}

std::string TDirectTable::StagedType(size_t field) const {
  const TDirectColumn& column = columns_.at(field);
  if (column.type != TDirectType::NText && column.type != TDirectType::Text) return typeTexts_[field];
  // A collation name is a plain identifier; anything else read from the catalogue is not pasted
  // into a statement.
  const std::string& collation = collations_.at(field);
  const bool plain = !collation.empty() &&
                     collation.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                         std::string::npos;
  return typeTexts_[field] + " collate " + (plain ? collation : std::string("database_default"));
}

void TDirectTable::SetTableLock(bool tableLock) {
  options_.hints = tableLock && !defaults_ ? "TABLOCK" : "KEEP_NULLS";
}

bool TDirectTable::StoresAsRowPath(TUniConnection& connection, std::string& why) const {
  const size_t count = columns_.size();
  std::string create = "create table " + kProbeTable + " ([r] int not null";
  std::string names = "[r]";
  for (size_t c = 0; c < count; ++c) {
    // In the destination column's collation: bulk copy sends char values as code page bytes, which
    // the server reads in the column's code page; a column of another one than the client's must
    // show the difference here, not in the destination.
    create += ", [c" + std::to_string(c) + "] " + StagedType(c) + " null";
    names += ", [c" + std::to_string(c) + "]";
  }
  try {
    connection.ExecSQL("drop table " + kProbeTable);
  } catch (const std::exception&) {
    // none left from an earlier run on this connection
  }
  connection.ExecSQL(create + ")");
  constexpr int kRows = 4;  // three rows of values, then one of NULLs
  std::vector<std::vector<TParamValue>> rows(kRows, std::vector<TParamValue>(count));
  std::vector<std::vector<TDirectValue>> direct(kRows, std::vector<TDirectValue>(count));
  for (int k = 0; k < kRows; ++k) {
    for (size_t c = 0; c < count; ++c) {
      TParamValue& value = rows[static_cast<size_t>(k)][c];
      if (k < 3) value = ProbeValue(columns_[c], k);
      // A value the direct path leaves to the server says nothing here.
      if (!DirectValueOf(columns_[c], value, direct[static_cast<size_t>(k)][c])) {
        value = TParamValue::Null();
        DirectValueOf(columns_[c], value, direct[static_cast<size_t>(k)][c]);
      }
    }
  }
  // The row statement's value expressions, over the probe table.
  TUniQuery insert(&connection);
  insert.SQL = "insert into " + kProbeTable + " (" + names + ") values (:quarrow_probe_row, " +
               JoinStrings(creator_.ValueExprs, ", ") + ")";
  for (int k = 0; k < kRows; ++k) {
    insert.Params.clear();
    insert.Params.push_back({"quarrow_probe_row", TParamValue::Integer(k)});
    for (size_t c = 0; c < count; ++c) insert.Params.push_back({creator_.ParamNames[c], rows[static_cast<size_t>(k)][c]});
    insert.ExecSQL();
  }
  std::vector<ProviderBulkCopy::Column> hosts{ProviderBulkCopy::Column::Integer};
  for (const TDirectColumn& column : columns_) hosts.push_back(column.HostKind());
  {
    auto copy = connection.BeginBulkCopy(kProbeTable, hosts, {"KEEP_NULLS", false});
    for (int k = 0; k < kRows; ++k) {
      copy->SetInteger(0, kRows + k);
      for (size_t c = 0; c < count; ++c) {
        SendDirectValue(*copy, static_cast<int>(c) + 1, direct[static_cast<size_t>(k)][c], rows[static_cast<size_t>(k)][c]);
      }
      copy->Send();
    }
    copy->Done();
  }
  TUniQuery read(&connection);
  read.SQL = "select " + names + " from " + kProbeTable + " order by [r]";
  read.Open();
  std::vector<std::vector<std::optional<std::string>>> stored;
  for (; !read.Eof(); read.Next()) {
    auto& row = stored.emplace_back();
    for (size_t c = 0; c < count; ++c) {
      const int field = static_cast<int>(c) + 1;
      row.push_back(read.IsNull(field) ? std::nullopt : std::optional<std::string>(read.AsString(field)));
    }
  }
  read.Close();
  connection.ExecSQL("drop table " + kProbeTable);
  if (stored.size() != 2 * kRows) {
    why = "the probe stored " + std::to_string(stored.size()) + " rows of " + std::to_string(2 * kRows);
    return false;
  }
  auto shown = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("NULL"); };
  for (size_t k = 0; k < kRows; ++k) {
    for (size_t c = 0; c < count; ++c) {
      if (stored[k][c] != stored[k + kRows][c]) {
        why = "column " + creator_.Struct().FieldNames[c] + " (" + typeTexts_[c] + ") stores " +
              shown(stored[k + kRows][c]) + " by bulk copy where the row statement stores " + shown(stored[k][c]);
        return false;
      }
    }
  }
  return true;
}

void TDirectTable::CreateOn(TUniConnection& connection) const { stage_.CreateOn(connection); }

void TDirectTable::DropFrom(TUniConnection& connection) const { stage_.DropFrom(connection); }

void TDirectTable::NoteKey(TStagedBatch& batch, const TStagedRow& row) const { stage_.NoteKey(batch, row); }

bool TDirectTable::Convert(TStagedBatch& batch) const {
  batch.viaStaging = false;
  const size_t count = columns_.size();
  for (size_t k = 0; k < batch.count && !batch.viaStaging; ++k) {
    TStagedRow& row = batch.rows[k];
    if (row.direct.size() != count) row.direct.resize(count);
    for (size_t c = 0; c < count; ++c) {
      if (!DirectValueOf(columns_[c], row.values[c], row.direct[c])) {
        batch.viaStaging = true;
        break;
      }
    }
  }
  return !batch.viaStaging;
}

bool TDirectTable::Fill(TUniConnection& connection, TStagedBatch& batch) const {
  if (Convert(batch)) return true;
  return stage_.Fill(connection, batch);
}

void TDirectTable::Apply(TUniConnection& connection, const TStagedBatch& batch) const {
  if (batch.viaStaging) {
    stage_.Apply(connection, batch);
    return;
  }
  int64_t sent = 0;
  {
    auto copy = connection.BeginBulkCopy(creator_.QualifiedTableName(), hosts_, options_);
    for (size_t k = 0; k < batch.count; ++k) {
      const TStagedRow& row = batch.rows[k];
      for (size_t t = 0; t < fieldOf_.size(); ++t) {
        const size_t c = fieldOf_[t];
        SendDirectValue(*copy, static_cast<int>(t), row.direct[c], row.values[c]);
      }
      copy->Send();
    }
    sent = copy->Done();
  }
  if (sent != static_cast<int64_t>(batch.count)) {
    throw EItemAbort("The target took " + std::to_string(sent) + " of the " + std::to_string(batch.count) +
                     " rows of a batch");
  }
}

}  // namespace quarrow
