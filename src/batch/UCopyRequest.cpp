/*
 * Reads the keys of a one-line copy into a TCopyRequest and refuses any combination the copy
 * cannot run, each refusal an std::invalid_argument whose message names the offending key.
 * FromParams checks in a fixed order: exactly one source, then the mode and its key, then the
 * limits of tables=, then create and query, then run and save. Later checks rely on fields set by
 * earlier ones. LoadTypeOfMode maps mode words to load types, and CopySessionExtension picks the
 * session file kind that the save name must carry.
 */
#include "batch/UCopyRequest.h"

#include <stdexcept>

#include "batch/UCmdLineProcessor.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct TModeWord {
  const char* word;
  const char* loadType;
};
// Each mode word is paired with the load type written into sessions; LoadTypeOfMode accepts either
// spelling, so "struct" and "Struct Only" both give "Struct Only".
constexpr TModeWord kModeWords[] = {
    {"append", "Append"}, {"replace", "Replace"}, {"update", "Update"}, {"upsert", "Upsert"}, {"struct", "Struct Only"}};

[[noreturn]] void Refuse(const std::string& message) { throw std::invalid_argument(message); }

// Letter case is ignored, so create=Yes gives true. An absent or empty value gives `fallback`, and
// any word other than the three yes and three no spellings is refused, for example create=maybe.
bool YesNo(const TCmdLineParams& params, const char* key, bool fallback) {
  const std::string value = LowerCase(params.Value(key));
  if (value.empty()) return fallback;
  if (value == "yes" || value == "1" || value == "true") return true;
  if (value == "no" || value == "0" || value == "false") return false;
  Refuse(std::string(key) + "=" + params.Value(key) + ": give yes or no");
}

bool NeedsKey(const std::string& loadType) { return loadType == "Update" || loadType == "Upsert"; }

}  // namespace

std::string LoadTypeOfMode(const std::string& mode) {
  for (const auto& entry : kModeWords) {
    if (SameText(mode, entry.word) || SameText(mode, entry.loadType)) return entry.loadType;
  }
  return {};
}

std::string CopySessionExtension(const TCopyRequest& request) {
  // Tables= copies and struct-only copies are tables sessions; otherwise a query gives ".ulq" and
  // one table gives ".uld".
  if (request.ManyTables() || request.LoadType == "Struct Only") return ".ula";
  return request.Query.empty() ? ".uld" : ".ulq";
}

TCopyRequest TCopyRequest::FromParams(const TCmdLineParams& params) {
  TCopyRequest r;
  r.Table = params.Value("table");
  r.Tables = params.Value("tables");
  r.Query = params.Value("query");
  r.To = params.Value("to");
  r.Key = params.Value("key");
  r.SaveFile = params.Value("save");
  // Counts the non-empty source keys. Zero sources, or two such as table=a query=..., are refused.
  const int sources = (r.Table.empty() ? 0 : 1) + (r.Tables.empty() ? 0 : 1) + (r.Query.empty() ? 0 : 1);
  if (sources != 1) Refuse("copy: give one of table=NAME, tables=LIST or query=SELECT");

  const std::string mode = params.Value("mode");
  // An absent mode defaults to Append; an unknown word maps to empty and is refused just below.
  r.LoadType = mode.empty() ? "Append" : LoadTypeOfMode(mode);
  if (r.LoadType.empty()) Refuse("mode=" + mode + ": give append, replace, update, upsert or struct");
  if (NeedsKey(r.LoadType) && r.Key.empty()) {
    Refuse("mode=" + LowerCase(r.LoadType) + " needs key=COLUMN, the destination column that identifies a row");
  }
  if (!NeedsKey(r.LoadType) && !r.Key.empty()) Refuse("key= is used by mode=update and mode=upsert only");
  if (r.ManyTables() && NeedsKey(r.LoadType)) {
    Refuse("mode=" + LowerCase(r.LoadType) + " copies one table or a query (table= or query=); tables= appends, "
           "replaces or creates");
  }
  // With tables= the to= value names a schema, so any dot in it is refused.
  if (r.ManyTables() && r.To.find('.') != std::string::npos) {
    Refuse("to=" + r.To + ": with tables= give the destination schema only (to=dbo)");
  }

  r.Create = YesNo(params, "create", false);
  // Struct Only always creates, whatever create= said.
  if (r.LoadType == "Struct Only") r.Create = true;
  if (!r.Query.empty()) {
    if (r.To.empty()) Refuse("query= needs to=[SCHEMA.]TABLE, the table the rows go into");
    if (r.LoadType == "Struct Only") Refuse("mode=struct creates tables from source tables: give table= or tables=");
    if (r.Create) Refuse("create=yes makes tables from source tables; a query loads a table that exists");
  }

  r.Run = YesNo(params, "run", true);
  if (!r.Run && r.SaveFile.empty()) Refuse("run=no needs save=FILE: there is nothing else to do");
  if (!r.SaveFile.empty()) {
    const std::string extension = CopySessionExtension(r);
    // A dot counts as an extension only after the last '/'. So "out.d/copy" gets ".uld" appended,
    // and "copy.txt" is refused when the copy needs ".uld".
    const size_t dot = r.SaveFile.rfind('.');
    const size_t slash = r.SaveFile.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension) {
      r.SaveFile += extension;
    } else if (r.SaveFile.substr(dot) != extension) {
      Refuse("save=" + r.SaveFile + ": this copy is kept as a " + extension + " session file; name it so");
    }
  }
  return r;
}

}  // namespace quarrow
