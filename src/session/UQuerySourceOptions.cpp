/*
 * Options of an item whose rows come from an SQL query. TSourceQueryOptions holds the query text
 * and saves, loads and compares it through one static key table. TQuerySourceOptions wraps it as a
 * source and writes it into the same INI section after the base source options. The reader and the
 * table structure both take the query from ReaderSql, so both see the same trimmed text without a
 * final semicolon.
 */
#include "session/UQuerySourceOptions.h"

#include "engine/UDBTableStruct.h"
#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

// The key table is built once, on first use, as a function-local static. Sql is written with its
// line breaks encoded so the whole query fits on one INI line.
const TOptionKeys<TSourceQueryOptions>& TSourceQueryOptions::Keys() {
  using K = TOptionKeys<TSourceQueryOptions>;
  static const K keys{
      K::Field(
           "Sql", K::Member(&TSourceQueryOptions::Sql),
           [](const TSourceQueryOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
             ini.WriteString(section, key, EncodeLineBreaks(options.Sql));
           },
           [](TSourceQueryOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
             // A missing key reads as an empty query. Each "{<br>}" mark comes back as CR LF, so a
             // query saved with LF line ends is reloaded with CR LF.
             options.Sql = DecodeLineBreaks(ini.ReadString(section, key, ""));
           })
          // Blanks around a query change nothing it reads.
          .ComparedBy([](const TSourceQueryOptions& a, const TSourceQueryOptions& b) { return Trim(a.Sql) == Trim(b.Sql); }),
  };
  return keys;
}

void TSourceQueryOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TSourceQueryOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TSourceQueryOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

// Both names are "Data", the same name the run plan's SourceName gives a query source.
TQuerySourceOptions::TQuerySourceOptions() {
  ItemName = "Data";
  NewTableName = "Data";
  CreateSourceObjects();
}

// The query options take the same run context before the source objects are made again.
void TQuerySourceOptions::ContextBound() {
  QueryOptions.BindRunContext(RunContext());
  CreateSourceObjects();
}

void TQuerySourceOptions::PrepareDataReader() {
  TDBReader& reader = Reader();
  reader.SourceType = "Query";
  reader.Sql = ReaderSql();
}

void TQuerySourceOptions::BuildTableStruct() {
  // The query runs once for the fields and kinds of its result.
  auto& structure = dynamic_cast<TDBTableStruct&>(TableStruct());
  structure.Reset();
  structure.FetchFieldNamesAndTypes(ReaderSql());
}

void TQuerySourceOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  TSourceOptions::SaveToIni(ini, section);
  QueryOptions.SaveToIni(ini, section);
}

void TQuerySourceOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  TSourceOptions::LoadFromIni(ini, section);
  QueryOptions.LoadFromIni(ini, section);
}

bool TQuerySourceOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  // Equal only for the same class, equal base options and queries equal apart from blanks around
  // them.
  return o && TSourceOptions::Equals(other) && QueryOptions.Equals(o->QueryOptions);
}

std::string TQuerySourceOptions::SourceDescription() const {
  const std::string& sql = QueryOptions.Sql;
  // Sizes are in bytes. An 84-byte query is returned whole. At 85 bytes or more, if byte 80
  // continues a sequence that starts at byte 79, cut steps back to 79 and 79 bytes are kept.
  if (sql.size() < 85) return sql;
  // Cut on a character boundary, never inside a UTF-8 sequence.
  size_t cut = 80;
  while (cut > 0 && (static_cast<unsigned char>(sql[cut]) & 0xC0) == 0x80) --cut;
  return sql.substr(0, cut) + " ...";
}

std::string TQuerySourceOptions::ReaderSql() const {
  std::string sql = Trim(QueryOptions.Sql);
  // Only one semicolon is dropped, and only after trimming: "SELECT 1 ;  " becomes "SELECT 1 "
  // with its inner blank kept, and ";;" keeps one ";".
  if (!sql.empty() && sql.back() == ';') sql.pop_back();
  return sql;
}

}  // namespace quarrow
