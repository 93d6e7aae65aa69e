/*
 * Turns a copy request into one or two session descriptions (TCopySession: convert type, session
 * keys, description, and whether it is saved), then builds and saves sessions from them. PlanCopy
 * reads both dictionaries and refuses, by throwing std::runtime_error with a message for the user,
 * whatever would fail later: unknown source tables, missing destination tables without create=yes,
 * a missing key column, or source columns with no place. A many-table request becomes one
 * TableSetToTableSet session. A single table or a query becomes a TableToTable or QueryToTable
 * session, preceded by a "Struct Only" tables session when the destination must first be created.
 * BuildCopySession loads a session from the keys through an in-memory ini and, for one-table
 * copies, pairs columns by name; SaveCopySession writes it and its logons to a new file.
 */
#include "batch/UCopyCommand.h"

#include <fnmatch.h>

#include <filesystem>
#include <stdexcept>

#include "base/UMyIniFile.h"
#include "batch/UBatchOptions.h"
#include "db/UDBDictionary.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFieldsMapStringTranslator.h"
#include "session/UItemMapItem.h"
#include "session/USessionKeys.h"
#include "session/UTableDestOptions.h"

namespace quarrow {

namespace {

// The section under which BuildCopySession writes the keys and from which the session reads them
// back.
constexpr char kMainSection[] = "Load";

// Every refusal in this file is a std::runtime_error whose message is meant to be shown as it
// stands.
[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// The name as the database spells it, found without regard to letter case (as SQL Server and
// SQLite compare names); nullptr when absent.
const std::string* FindName(const std::vector<std::string>& names, std::string_view name) {
  // Returns the first match, pointing into `names`, so the pointer is valid only while that vector
  // lives.
  for (const auto& candidate : names) {
    if (SameText(candidate, name)) return &candidate;
  }
  return nullptr;
}

std::string ListForMessage(const std::vector<std::string>& names) {
  // Long lists are cut: 25 names show the first 20 followed by ", ..."; an empty list reads
  // "none".
  constexpr size_t kShown = 20;
  std::string text;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kShown) text += ", ...";
  return text.empty() ? "none" : text;
}

struct TDestName {
  std::string Schema;
  std::string Table;
  std::string Text() const { return Schema.empty() ? Table : Schema + "." + Table; }
};

// "[dbo].[orders]", "dbo.orders" or "orders": the brackets or double quotes of a part are dropped.
std::string Unquoted(std::string part) {
  // "[dbo]" gives "dbo", " \"x\" " gives "x", and a lone "[" stays as it is.
  part = Trim(part);
  if (part.size() >= 2 && ((part.front() == '[' && part.back() == ']') || (part.front() == '"' && part.back() == '"'))) {
    return part.substr(1, part.size() - 2);
  }
  return part;
}

// "[my.schema].[orders]" gives {"my.schema", "orders"}, "orders" gives {defaultSchema, "orders"},
// and "a.b.c" splits at the first dot into {"a", "b.c"}. An empty `to` keeps both defaults.
TDestName ParseTo(const std::string& to, const std::string& defaultSchema, const std::string& defaultTable) {
  if (to.empty()) return {defaultSchema, defaultTable};
  // A bracketed schema may hold a dot: the split is at the first dot outside brackets.
  size_t dot = std::string::npos;
  bool inBrackets = false;
  for (size_t i = 0; i < to.size() && dot == std::string::npos; ++i) {
    if (to[i] == '[') inBrackets = true;
    if (to[i] == ']') inBrackets = false;
    if (to[i] == '.' && !inBrackets) dot = i;
  }
  if (dot == std::string::npos) return {defaultSchema, Unquoted(to)};
  return {Unquoted(to.substr(0, dot)), Unquoted(to.substr(dot + 1))};
}

// "all", else comma-separated names and globs, each matched without regard to letter
// case; the tables in the order named, each once.
std::vector<std::string> ResolveTables(const std::string& choice, const std::vector<std::string>& tables) {
  std::vector<std::string> chosen;
  auto add = [&](const std::string& name) {
    if (FindName(chosen, name) == nullptr) chosen.push_back(name);
  };
  // "all" is trimmed and compared without regard to letter case.
  if (SameText(Trim(choice), "all")) {
    for (const auto& table : tables) add(table);
    if (chosen.empty()) Refuse("tables=all: the source database has no tables");
    return chosen;
  }
  for (const std::string& raw : SplitString(choice, ",")) {
    const std::string item = Trim(raw);
    if (item.empty()) continue;
    // A part without *, ? or [ is a plain name that must exist; it is added as the database spells
    // it.
    if (item.find_first_of("*?[") == std::string::npos) {
      const std::string* table = FindName(tables, item);
      if (table == nullptr) Refuse("tables=" + choice + ": the source database has no table " + item);
      add(*table);
      continue;
    }
    bool matched = false;
    for (const auto& table : tables) {
      // Every source table the glob matches is added in the dictionary's order. "ord*,Orders" adds
      // orders once, because `add` skips names already chosen.
      if (::fnmatch(item.c_str(), table.c_str(), FNM_CASEFOLD) != 0) continue;
      add(table);
      matched = true;
    }
    if (!matched) Refuse("tables=" + choice + ": no table of the source database matches " + item);
  }
  // Reached when every part was empty, as in ", ,".
  if (chosen.empty()) Refuse("tables=" + choice + ": names no table");
  return chosen;
}

// The source columns a tables session would leave out of an existing destination table (it maps
// them as MapByNames does and drops those without a place).
std::vector<std::string> UnplacedColumns(const std::vector<std::string>& columns, const std::vector<std::string>& fields) {
  std::vector<std::string> unplaced;
  for (size_t i = 0; i < columns.size(); ++i) {
    // A column counts as unplaced when DestFieldFor finds no destination field for its position.
    if (TFieldsMapStringTranslator::DestFieldFor(fields, columns, i) == nullptr) unplaced.push_back(columns[i]);
  }
  return unplaced;
}

std::string OneTableLoadTypeCode(const std::string& loadType) {
  // The load type's index becomes the code: "Replace" gives "1". Any other type throws, and
  // PlanCopy returns a "Struct Only" plan before it gets here.
  constexpr const char* kCodes[] = {"Append", "Replace", "Update", "Upsert"};
  for (int code = 0; code < 4; ++code) {
    if (loadType == kCodes[code]) return std::to_string(code);
  }
  throw std::logic_error("no one-table load type " + loadType);
}

std::string LoadDescription(const TCopyRequest& request) {
  // For example, "Upsert on id", or just "Append" when no key is given.
  return request.Key.empty() ? request.LoadType : request.LoadType + " on " + request.Key;
}

// Keys every session of a copy shares: all rows, no limit on failed rows (each reaches the bad-row
// file, and the run fails).
void AddRowKeys(TCopySession& step) {
  step.Keys.emplace_back("LoadRowsType", "All");
  step.Keys.emplace_back("ErrorsToAllow", "0");
}

TCopySession TablesSession(const std::string& sourceSchema, const std::vector<TItemMapItem>& items,
                           const std::string& destSchema, const std::string& loadType) {
  TCopySession step;
  step.ConvertType = "TableSetToTableSet";
  std::vector<std::string> sources;
  for (const auto& item : items) {
    // "TableMaps" cuts its entries at "|" and their parts at ";".
    for (const std::string* name : {&item.SourceItem, &item.DestItem}) {
      if (name->find_first_of("|;") == std::string::npos) continue;
      Refuse("table " + *name + ": a name with \"|\" or \";\" cannot be created or copied with others; copy it "
             "with table= into a table that exists");
    }
    sources.push_back(item.SourceItem);
  }
  step.Keys = {{"ConvertType", "TableSetToTableSet"}, {"SourceType", "TableSet"}, {"DestType", "TableSet"},
               {"SourceSchema", sourceSchema},       {"ShowViews", "0"},           {"SelectedItems", JoinQuotedCommaList(sources)},
               {"DestSchema", destSchema},           {"LoadType", loadType},       {"TableMaps", FormatTableMaps(items)}};
  AddRowKeys(step);
  for (size_t i = 0; i < items.size(); ++i) {
    // A table still to be created is described under its source name, for example "orders ->
    // dbo.orders, lines -> dbo.lines (Append)".
    const std::string& dest = SameText(items[i].DestItem, kToBeCreated) ? items[i].SourceItem : items[i].DestItem;
    step.Description += (i ? ", " : "") + items[i].SourceItem + " -> " + TDestName{destSchema, dest}.Text();
  }
  step.Description += " (" + loadType + ")";
  return step;
}

void RequireKeyColumn(const TCopyRequest& request, const std::vector<std::string>& columns, const std::string& table) {
  // No key, or a key that names one of the columns, passes.
  if (request.Key.empty() || FindName(columns, request.Key) != nullptr) return;
  Refuse("key=" + request.Key + ": " + table + " has no column " + request.Key + " (its columns: " +
         ListForMessage(columns) + ")");
}

}  // namespace

std::vector<TCopySession> PlanCopy(const TCopyRequest& request, TDBDictionary& source, TDBDictionary& target) {
  const std::string sourceSchema = source.GetDefaultSchema();
  const std::string defaultDestSchema = target.GetDefaultSchema();
  const std::vector<std::string> sourceTables = source.GetTableNames(sourceSchema);
  std::vector<TCopySession> steps;

  if (request.ManyTables()) {
    // In a many-table copy "to" names the destination schema, not a table.
    const std::string destSchema = request.To.empty() ? defaultDestSchema : Unquoted(request.To);
    const std::vector<std::string> destTables = target.GetTableNames(destSchema);
    std::vector<TItemMapItem> items;
    std::vector<std::string> missing;
    std::string misfit;
    for (const std::string& table : ResolveTables(request.Tables, sourceTables)) {
      const std::string* dest = FindName(destTables, table);
      if (dest == nullptr) {
        missing.push_back(table);
      } else if (misfit.empty()) {
        const std::vector<std::string> unplaced =
            UnplacedColumns(source.GetFieldNames(sourceSchema, table), target.GetFieldNames(destSchema, *dest));
        if (!unplaced.empty()) {
          misfit = destSchema + "." + *dest + " has no column for the source column(s) " + ListForMessage(unplaced) +
                   " of " + table;
        }
      }
      // A table without a destination is marked kToBeCreated, which the refusal below allows only
      // with create=yes.
      items.push_back({true, table, dest != nullptr ? *dest : std::string(kToBeCreated)});
    }
    if (!missing.empty() && !request.Create) {
      Refuse("tables=" + request.Tables + ": the target schema " + destSchema + " has no table " +
             ListForMessage(missing) + "; add create=yes to create missing tables from their source");
    }
    if (!misfit.empty()) Refuse("tables=" + request.Tables + ": " + misfit);
    TCopySession step = TablesSession(sourceSchema, items, destSchema, request.LoadType);
    step.Saved = true;
    steps.push_back(std::move(step));
    return steps;
  }

  // Stays empty for a query copy without table=, so with no "to" either the destination table
  // comes out empty and is refused.
  std::string sourceTable;
  if (!request.Table.empty()) {
    const std::string* table = FindName(sourceTables, request.Table);
    if (table == nullptr) {
      Refuse("table=" + request.Table + ": the source database has no table " + request.Table + " (its tables: " +
             ListForMessage(sourceTables) + ")");
    }
    sourceTable = *table;
  }
  TDestName dest = ParseTo(request.To, defaultDestSchema, sourceTable);
  if (dest.Table.empty()) Refuse("to=" + request.To + ": give the destination as [SCHEMA.]TABLE");
  const std::vector<std::string> destTables = target.GetTableNames(dest.Schema);
  const std::string* existing = FindName(destTables, dest.Table);
  // The existing table's spelling is adopted for the session keys and messages.
  if (existing != nullptr) dest.Table = *existing;

  // A query copy cannot create its destination, so that refusal asks for the table to exist first.
  if (existing == nullptr && !request.Create) {
    Refuse("to=" + dest.Text() + ": the target database has no table " + dest.Text() +
           (request.Query.empty() ? "; add create=yes to create it from " + sourceTable
                                  : "; create it first (a query loads a table that exists)"));
  }
  // The key is looked up in the destination's columns, or, for a table still to be created, in the
  // source's columns that it will take.
  if (existing != nullptr) {
    RequireKeyColumn(request, target.GetFieldNames(dest.Schema, dest.Table), dest.Text());
  } else {
    RequireKeyColumn(request, source.GetFieldNames(sourceSchema, sourceTable), sourceTable);
  }

  // The create step is the whole plan for "Struct Only"; otherwise it runs before the copy but is
  // not saved.
  if (request.LoadType == "Struct Only" || existing == nullptr) {
    TCopySession create = TablesSession(sourceSchema, {{true, sourceTable, dest.Table}}, dest.Schema, "Struct Only");
    create.Saved = request.LoadType == "Struct Only";
    if (create.Saved) {
      steps.push_back(std::move(create));
      return steps;
    }
    // With run=no only the saved copy step would remain, and it would refer to a table that does
    // not exist.
    if (!request.Run) {
      Refuse("save=" + request.SaveFile + " with run=no: " + dest.Text() +
             " does not exist yet, and a session of one table does not create it; run the copy once without run=no");
    }
    steps.push_back(std::move(create));
  }

  TCopySession copy;
  copy.MapByNames = true;
  copy.Saved = true;
  // Without a query the copy reads sourceTable; with one, the query's line breaks are encoded so
  // it fits one ini value.
  if (request.Query.empty()) {
    copy.ConvertType = "TableToTable";
    copy.Keys = {{"ConvertType", "TableToTable"}, {"SourceType", "Table"}, {"DestType", "Table"},
                 {"SourceSchema", sourceSchema},  {"ShowViews", "0"},     {"SourceTable", sourceTable}};
    copy.Description = sourceTable;
  } else {
    copy.ConvertType = "QueryToTable";
    copy.Keys = {{"ConvertType", "QueryToTable"}, {"SourceType", "Query"}, {"DestType", "Table"},
                 {"Sql", EncodeLineBreaks(request.Query)}};
    copy.Description = "query";
  }
  // UpdateKey is written even when no key was given.
  copy.Keys.insert(copy.Keys.end(), {{"DestSchema", dest.Schema},
                                     {"DestTable", dest.Table},
                                     {"LoadType", OneTableLoadTypeCode(request.LoadType)},
                                     {"UpdateKey", request.Key}});
  AddRowKeys(copy);
  copy.Description += " -> " + dest.Text() + " (" + LoadDescription(request) + ")";
  steps.push_back(std::move(copy));
  return steps;
}

std::unique_ptr<TConvertSession> BuildCopySession(const TConvertSessionObjectFactory& factory, const TCopySession& step,
                                                 TRunContext* context) {
  // The keys go through an ini with an empty file name and are loaded back into a fresh session of
  // the step's convert type; Section must match the section they were written under.
  std::unique_ptr<TConvertSession> session = factory.NewSession(TConvertTypeOptions::CreateForConvertType(step.ConvertType));
  session->SetRunContext(context);
  session->Section = kMainSection;
  TMyIniFile keys("");
  for (const auto& [key, value] : step.Keys) keys.WriteString(kMainSection, key, value);
  session->LoadFromIni(keys);
  if (!step.MapByNames) return session;

  // The columns go where their names say, not by position: a destination whose columns are in
  // another order, or has more of them, still gets each value in its own column.
  TSourceOptions& sourceOptions = session->SourceSetOptions().SourceOptions();
  auto* destOptions = dynamic_cast<TTableDestOptions*>(&session->DestSetOptions().DestOptions());
  if (destOptions == nullptr) throw std::logic_error("a one-table copy needs a table destination");
  // A source with no columns has nothing to map, so it is refused before MapByNames.
  if (sourceOptions.OriginColumnNames.empty()) Refuse(sourceOptions.SourceDescription() + ": no columns to copy");
  TFieldsMapStringTranslator::MapByNames(destOptions->AllFieldNames(), sourceOptions, *destOptions);
  std::vector<std::string> unplaced;
  // After MapByNames a source column left unselected has no destination column of its name, and
  // the copy is refused.
  for (int i = 0; i < sourceOptions.OriginColumnCount(); ++i) {
    if (!sourceOptions.IsColumnSelected(i)) unplaced.push_back(sourceOptions.OriginColumnNames[static_cast<size_t>(i)]);
  }
  if (!unplaced.empty()) {
    Refuse(destOptions->ShortName() + " has no column for the source column(s) " + ListForMessage(unplaced) +
           " (its columns: " + ListForMessage(destOptions->AllFieldNames()) + ")");
  }
  return session;
}

void SaveCopySession(TConvertSession& session, const std::string& path, TDBLogonOption* source, TDBLogonOption* target) {
  // A new file: keys of an older session at that path must not outlive this save.
  std::error_code ignored;
  // A removal that fails (for example, no file yet) is ignored.
  std::filesystem::remove(path, ignored);
  // The file is created empty with mode 0600 before the session keys and the logons are written
  // into it.
  WriteFileAtomically(path, "", 0600);
  session.WriteToFile(path);
  StoreLogonsInSession(path, source, target);
}

}  // namespace quarrow
