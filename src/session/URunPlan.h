#pragma once
// A session compiled for one run: per item, plain values of what to read, where to write and how
// (no option objects, no connections). The session stays an editable document; a run (the command
// line, a window's worker, a lane of items at once) works from the plan alone, so the session may
// be edited or freed while the plan runs, and a plan may be cut into slices run at once.
//
//   TRunPlan plan = CompileRunPlan(session);   // on the thread that owns the session
//   ... hand `plan` to a TConvertSessionExecutor (SetPlan) with a run context, on any thread.
#include <string>
#include <string_view>
#include <vector>

#include "db/UTableInfo.h"

namespace quarrow {

class TConvertSession;

enum class TLoadKind { Append, Replace, Update, Upsert, StructOnly };
// "Append", "Replace", "Update", "Upsert", "Struct Only".
std::string_view LoadKindName(TLoadKind kind);
// The kind a session's load type names in any letter case; empty or unknown is Append, as the
// writers take it.
TLoadKind LoadKindOf(std::string_view loadType);
bool LoadKindNeedsKey(TLoadKind kind);

enum class TSourceKind { Table, Query };
enum class TDatabaseSide { Source, Target };
// 1 to 1 (.uld, .ulq), several similar tables into one (.uls), tables to tables (.ula).
enum class TItemShape { OneToOne, NToOne, NToN };

struct TPlanSource {
  TSourceKind Kind = TSourceKind::Table;
  TDatabaseSide Side = TDatabaseSide::Source;  // whose connection the rows come from
  std::string Schema;
  std::string Table;  // Kind Table
  bool ShowViews = false;
  std::string Query;  // Kind Query, as the session holds it
  // The column choice: 0-based indexes as decimal texts, and the names in the chosen order.
  std::vector<std::string> SelectedColumns;
  std::vector<std::string> SelectedColumnNames;
  bool MapColumns = false;
  // The names came from an older file's "UnloadFields" and are taken as they stand.
  bool LegacyFields = false;
  std::string SetType = "SetType1To1";
  std::string LogonDescription;
  // The session's description of its source side, for an item without a short name.
  std::string SetDescription;
};

struct TPlanDest {
  std::string Schema;
  // Tables to tables: the table as the item map names it, kToBeCreated for one made from its
  // source at run time.
  std::string Table;
  TLoadKind LoadType = TLoadKind::Append;
  std::string UpdateKey;
  std::string SaveToSqlFile;
  std::string SqlEncoding;
  // The field map in destination order with date formats and NULL texts (empty for tables to
  // tables, whose items map by FieldsMap or by names at run time).
  std::vector<std::string> FieldNames;
  TNameValueList DateFormats;
  TNameValueList NullValues;
  std::vector<std::string> FlaggedFields;
  std::string LogonDescription;
  // The session's description of its destination side, for an item without a short name.
  std::string SetDescription;
};

struct TRunPlanItem {
  int Index = 0;  // from 0, among the session's items
  TItemShape Shape = TItemShape::OneToOne;
  std::string ConvertType;
  std::string DestType = "Table";
  TPlanSource Source;
  TPlanDest Dest;
  // Tables to tables: the stored field map of the item ("include;source;dest;date format;flag"
  // entries); empty maps source columns to destination fields by name.
  std::string FieldsMap;
  bool IsMulti = false;
  // Several similar tables into one: every item writes the one destination, which the first item
  // starts and the last finishes.
  bool IsPartOfSet = false;
  bool IsFirstOfSet = false;
  bool IsLastOfSet = false;
  // "LoadRowsType=Part": SkipRows rows left out, then at most LoadRows.
  bool RowWindow = false;
  int SkipRows = 0;
  int LoadRows = 0;
  int ErrorsToAllow = 0;
  // Columns paired by position under other names fail the item instead of a warning.
  bool StrictColumnNames = false;

  // The source as result lists name it: the table, or "Data" for a query.
  std::string SourceName() const;
  bool NeedsDataTransfer() const { return Dest.LoadType != TLoadKind::StructOnly; }
  // Whether this item writes the destination the item before it wrote (and left working).
  bool ContinuesSet() const { return IsPartOfSet && !IsFirstOfSet; }
};

struct TRunPlan {
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  std::vector<TRunPlanItem> Items;
  int ItemCount() const { return static_cast<int>(Items.size()); }
};

// Why a row window cannot be used (empty when it can): at least one row to load and no negative
// number of rows to skip.
std::string RowWindowError(int loadRows, int skipRows);

// The plan of `session` as it stands: one item per pair its item map converts, in order. Reads the
// session's values only (no database); what depends on the databases (a table to be created, a
// field map by names) is settled when the item runs. Raises for a session that cannot run at all
// (an N-to-N index past the map).
TRunPlan CompileRunPlan(const TConvertSession& session);

}  // namespace quarrow
