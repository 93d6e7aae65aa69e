/*
 * Compiles a convert session into a TRunPlan of plain values. CompileRunPlan picks the shape from
 * whether the source and the destination are sets. It fills each item through ItemOf, SourceOf and
 * DestOf, which copy the row window, the error limit and the table or query options. One-to-one
 * gives one item. N-to-one gives one item per table chosen in the source schema, all writing one
 * destination. N-to-N gives one item per included entry of the item map, with the per-item column
 * and field choices cleared.
 */
#include "session/URunPlan.h"

#include <stdexcept>

#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UDestSetContainOptions.h"
#include "session/UItemMapItem.h"
#include "session/UNItemMapOptions.h"
#include "session/UNItemSetOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"

namespace quarrow {

namespace {

// The order must follow TLoadKind: LoadKindName indexes this array by the enum's value, and
// LoadKindOf turns the matching index back into the enum.
constexpr std::string_view kLoadKindNames[] = {"Append", "Replace", "Update", "Upsert", "Struct Only"};

// The column choice and where the rows come from, as the source options hold them.
TPlanSource SourceOf(const TSourceOptions& options, const std::string& setDescription) {
  TPlanSource source;
  source.SelectedColumns = options.SelectedColumns;
  source.SelectedColumnNames = options.SelectedColumnNames;
  source.MapColumns = options.MapColumns;
  source.SetType = options.SetType;
  source.SetDescription = setDescription;
  // Only table and query source options are accepted; any other class raises, naming it.
  if (const auto* table = dynamic_cast<const TTableSourceOptions*>(&options)) {
    source.Kind = TSourceKind::Table;
    source.Schema = table->SchemaOptions.SourceSchema;
    source.Table = table->TableOptions.SourceTable;
    source.ShowViews = table->SchemaOptions.ShowViews;
    source.LegacyFields = table->LegacyFields;
    source.LogonDescription = table->SourceLogonDescription;
  } else if (const auto* query = dynamic_cast<const TQuerySourceOptions*>(&options)) {
    source.Kind = TSourceKind::Query;
    source.Query = query->QueryOptions.Sql;
  } else {
    throw std::runtime_error("A run cannot read from " + options.ClassName());
  }
  return source;
}

TPlanDest DestOf(const TDestOptions& options, const std::string& setDescription) {
  const auto* table = dynamic_cast<const TTableDestOptions*>(&options);
  // Only table destination options can be written to; any other class raises.
  if (table == nullptr) throw std::runtime_error("A run cannot write to " + options.ClassName());
  TPlanDest dest;
  dest.Schema = table->SchemaOptions.DestSchema;
  dest.Table = table->TableOptions.DestTable;
  // A blank or unknown load type text becomes Append here.
  dest.LoadType = LoadKindOf(table->TableOptions.LoadType);
  dest.UpdateKey = table->TableOptions.UpdateKey;
  dest.SaveToSqlFile = table->TableOptions.SaveToSqlFile;
  dest.SqlEncoding = table->TableOptions.SqlToSqlEncoding;
  dest.FieldNames = table->DestFieldNames;
  dest.DateFormats = table->DateFormats;
  dest.NullValues = table->NullValues;
  dest.FlaggedFields = table->FlaggedFields;
  dest.LogonDescription = table->TargetLogonDescription;
  dest.SetDescription = setDescription;
  return dest;
}

TRunPlanItem ItemOf(const TConvertSession& session, int index, TItemShape shape) {
  TRunPlanItem item;
  item.Index = index;
  item.Shape = shape;
  item.ConvertType = session.ConvertTypeOptions().ConvertType;
  item.DestType = session.ConvertTypeOptions().DestType;
  // Every item of a plan gets the same flag, set from the session's item count.
  item.IsMulti = session.ItemCount() > 1;
  const TConvertRowsSelectOptions& rows = session.RowsSelectOptions();
  // SkipRows and LoadRows are copied even when the window is off; RowWindow alone says whether
  // they apply.
  item.RowWindow = rows.IsPart();
  item.SkipRows = rows.SkipRows;
  item.LoadRows = rows.LoadRows;
  item.ErrorsToAllow = session.MiscOptions().ErrorsToAllow;
  return item;
}

void CompileOneToOne(const TConvertSession& session, TRunPlan& plan) {
  TRunPlanItem item = ItemOf(session, 0, TItemShape::OneToOne);
  item.Source = SourceOf(session.SourceSetOptions().CurrentSourceOptions(), session.SourceSetOptions().Description());
  item.Dest = DestOf(session.DestSetOptions().CurrentDestOptions(), session.DestSetOptions().Description());
  plan.Items.push_back(std::move(item));
}

const TSchemaChoiceOptions& SchemaChoice(const TNItemSourceSetOptions& set) {
  // Only a schema choice can pick source items; any other choice class raises.
  const auto* choice = dynamic_cast<const TSchemaChoiceOptions*>(&set.Choice());
  if (choice == nullptr) throw std::runtime_error("A run cannot choose source items by " + set.Choice().ClassName());
  return *choice;
}

void CompileNToOne(const TConvertSession& session, TRunPlan& plan) {
  const auto& set = dynamic_cast<const TNItemSourceSetOptions&>(session.SourceSetOptions());
  const TSchemaChoiceOptions& choice = SchemaChoice(set);
  // Items() is taken once as a copy, so the count and the names stay fixed while items are built.
  const std::vector<std::string> tables = choice.Items();
  const TPlanDest dest = DestOf(session.DestSetOptions().CurrentDestOptions(), session.DestSetOptions().Description());
  TPlanSource source = SourceOf(set.ItemOptions(), set.Description());
  // The schema of the choice replaces the one the item options hold.
  source.Schema = choice.SchemaOptions.SourceSchema;
  // For tables A, B and C this gives items 0, 1 and 2: 0 is first of the set and 2 is last. A
  // single table is both first and last, and an empty choice gives no items.
  for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
    TRunPlanItem item = ItemOf(session, i, TItemShape::NToOne);
    item.Source = source;
    item.Source.Table = tables[static_cast<size_t>(i)];
    item.Dest = dest;
    item.IsPartOfSet = true;
    item.IsFirstOfSet = i == 0;
    item.IsLastOfSet = i == static_cast<int>(tables.size()) - 1;
    plan.Items.push_back(std::move(item));
  }
}

void CompileNToN(const TConvertSession& session, TRunPlan& plan) {
  // A reference dynamic_cast throws std::bad_cast when the session's set or map is of another
  // class.
  const auto& sourceSet = dynamic_cast<const TNItemSourceSetOptions&>(session.SourceSetOptions());
  const auto& destSet = dynamic_cast<const TNItemDestSetOptions&>(session.DestSetOptions());
  const auto& map = dynamic_cast<const TNToNItemMapOptions&>(session.ItemMapOptions());
  const TSchemaChoiceOptions& choice = SchemaChoice(sourceSet);
  const TSchemaContainOptions& contain = destSet.Contain();
  TPlanSource source = SourceOf(sourceSet.ItemOptions(), sourceSet.Description());
  source.Schema = choice.SchemaOptions.SourceSchema;
  // Each item's columns come from its field map (or its names) when it runs.
  source.SelectedColumns.clear();
  source.SelectedColumnNames.clear();
  source.LegacyFields = false;
  TPlanDest dest = DestOf(destSet.ItemOptions(), destSet.Description());
  dest.Schema = contain.SchemaOptions.DestSchema;
  // The load type and the update key come from the batch options of the contain, not from the item
  // options.
  dest.LoadType = LoadKindOf(contain.BatchOptions.LoadType);
  dest.UpdateKey = contain.BatchOptions.UpdateKey;
  dest.FieldNames.clear();
  dest.DateFormats.Clear();
  dest.NullValues.Clear();
  dest.FlaggedFields.clear();
  // The index counts only included entries: with one excluded entry followed by two included ones,
  // the indexes are 0 and 1.
  int index = 0;
  for (const TItemMapItem& entry : map.Items) {
    if (!entry.Include) continue;
    TRunPlanItem item = ItemOf(session, index++, TItemShape::NToN);
    item.Source = source;
    item.Source.Table = entry.SourceItem;
    item.Dest = dest;
    // The name is compared with kToBeCreated in any letter case and is stored in kToBeCreated's
    // own spelling.
    item.Dest.Table = SameText(entry.DestItem, kToBeCreated) ? std::string(kToBeCreated) : entry.DestItem;
    // Field maps are looked up by the source item's name.
    item.FieldsMap = map.DestColumnOptions().FieldsMaps.Value(entry.SourceItem);
    plan.Items.push_back(std::move(item));
  }
}

}  // namespace

// No range check: kind must be one of the five enum values.
std::string_view LoadKindName(TLoadKind kind) { return kLoadKindNames[static_cast<size_t>(kind)]; }

TLoadKind LoadKindOf(std::string_view loadType) {
  // Trimmed and compared in any letter case, so " upsert " gives Upsert, while "StructOnly"
  // without the blank falls back to Append.
  const std::string_view text = TrimView(loadType);
  for (size_t i = 0; i < std::size(kLoadKindNames); ++i) {
    if (SameText(text, kLoadKindNames[i])) return static_cast<TLoadKind>(i);
  }
  return TLoadKind::Append;
}

bool LoadKindNeedsKey(TLoadKind kind) { return kind == TLoadKind::Update || kind == TLoadKind::Upsert; }

std::string TRunPlanItem::SourceName() const {
  // A query source is always named "Data"; a blank table name gives the set description instead.
  std::string name = Source.Kind == TSourceKind::Query ? std::string("Data") : Trim(Source.Table);
  return name.empty() ? Source.SetDescription : name;
}

std::string RowWindowError(int loadRows, int skipRows) {
  // LoadRows is checked first, so (0, -1) reports only LoadRows.
  if (loadRows < 1) return "LoadRowsType=Part needs LoadRows of 1 or more, not " + std::to_string(loadRows);
  if (skipRows < 0) return "SkipRows cannot be negative: " + std::to_string(skipRows);
  return {};
}

TRunPlan CompileRunPlan(const TConvertSession& session) {
  const TConvertTypeOptions& types = session.ConvertTypeOptions();
  TRunPlan plan;
  plan.ConvertType = types.ConvertType;
  plan.SourceType = types.SourceType;
  plan.DestType = types.DestType;
  const bool sourceSet = types.IsSourceSet();
  const bool destSet = types.IsDestSet();
  // Neither side a set gives one-to-one, a source set alone gives N-to-one, and both give N-to-N.
  // A destination set alone raises.
  if (!sourceSet && !destSet) {
    CompileOneToOne(session, plan);
  } else if (sourceSet && !destSet) {
    CompileNToOne(session, plan);
  } else if (sourceSet && destSet) {
    CompileNToN(session, plan);
  } else {
    throw std::runtime_error("A run cannot convert " + types.Describe());
  }
  return plan;
}

}  // namespace quarrow
