/*
 * Dry-runs a session file. It loads and compiles the session, configures a runner for each item,
 * and prints source, destination and load type for each. It then prints either the table-creation
 * statements the item would issue or the pairing of source and destination columns. While
 * planning, context.PlanDestTables is replaced by a collector and restored on every exit,
 * including a throw. Item notices are gathered per item and printed after that item's lines. The
 * result is false when any item failed to configure or prepare.
 */
#include "batch/UDryRun.h"

#include <vector>

#include "base/UItemNotices.h"
#include "batch/UCmdLineProcessor.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "engine/URunContext.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UItemRunner.h"
#include "session/URunPlan.h"
#include "session/USourceOptions.h"
#include "session/UTableDestOptions.h"

namespace quarrow {

namespace {

// The key a table to be created gets: the source table's one primary-key column, when the planned
// statement keeps a primary key; empty otherwise.
std::string CreatedTableKey(TRunContext& context, const TPlanSource& source, const std::vector<std::string>& creates) {
  // Only table sources with a source database can supply a key; queries get none.
  if (source.Kind != TSourceKind::Table || context.Databases.Source == nullptr) return {};
  bool keyed = false;
  // A statement counts as keyed when it holds "PRIMARY KEY" in any letter case.
  for (const std::string& sql : creates) keyed = keyed || UpperCase(sql).find("PRIMARY KEY") != std::string::npos;
  if (!keyed) return {};
  // A failed dictionary lookup gives no key instead of failing the item.
  try {
    std::unique_ptr<TTableInfo> info = context.Databases.Source->GetDictionary().GetTableInfo(source.Schema, source.Table);
    return info->SinglePrimaryKey();
  } catch (const std::exception&) {
    return {};
  }
}

// The load type, and for Update and Upsert the key: the session's, else `createdKey`, the one a
// table to be created gets (the run takes it once the table is there).
std::string LoadTypeText(const TTableDestOptions& dest, const std::string& createdKey) {
  const TLoadKind load = LoadKindOf(dest.TableOptions.LoadType);
  std::string text(LoadKindName(load));
  if (LoadKindNeedsKey(load)) {
    // A non-blank session key wins, and a key of only spaces counts as blank. With an empty
    // UpdateKey and createdKey "id", the text ends ", key id"; when both are blank it ends ", key
    // (none)".
    std::string key = Trim(dest.TableOptions.UpdateKey).empty() ? createdKey : dest.TableOptions.UpdateKey;
    text += ", key " + (Trim(key).empty() ? std::string("(none)") : key);
  }
  return text;
}

// Columns pair by position. Extra destination names are ignored, and a source column with no
// partner shows "(none)": source a,b with destination x gives "a -> x, b -> (none)".
std::string ColumnPairs(const std::vector<std::string>& source, const std::vector<std::string>& dest) {
  std::string pairs;
  for (size_t i = 0; i < source.size(); ++i) {
    pairs += (i ? ", " : "") + source[i] + " -> " + (i < dest.size() ? dest[i] : std::string("(none)"));
  }
  return pairs;
}

}  // namespace

bool PlanSessionFile(const TConvertSessionObjectFactory& factory, TRunContext& context, const std::string& sessionFile,
                     bool strictColumnNames, std::ostream& out) {
  std::vector<std::string> creates;
  // Tables are only planned while this run resolves its items.
  auto planned = context.PlanDestTables;
  context.PlanDestTables = [&](const std::string& sql) { creates.push_back(sql); };
  // The collector captures `creates` by reference. Because `restore` is declared after `creates`,
  // it is destroyed first, so the handler is put back before the vector it writes to is gone.
  struct TRestorePlan {
    TRunContext& context;
    std::function<void(const std::string&)> previous;
    ~TRestorePlan() { context.PlanDestTables = std::move(previous); }
  } restore{context, std::move(planned)};
  // A session that fails to load or compile throws out of the function, unlike item failures,
  // which the loop catches.
  TRunPlan plan = CompileRunPlan(*factory.LoadSession(sessionFile, &context));
  std::vector<std::string> notices;
  // Notices raised while this scope lives land in `notices`, which is cleared per item so each
  // item prints only its own.
  TItemNoticeScope noticed([&](const std::string& text) { notices.push_back(text); });
  const int items = plan.ItemCount();
  out << "Session " << sessionFile << " (" << plan.ConvertType << "), " << items
      << (items == 1 ? " item" : " items") << "; dry run, nothing is written\n";
  bool ok = true;
  std::unique_ptr<TItemRunner> runner;
  for (TRunPlanItem& planItem : plan.Items) {
    planItem.StrictColumnNames = strictColumnNames;
    creates.clear();
    notices.clear();
    out << planItem.Index + 1 << ". ";
    try {
      // An item that continues a set is built on the previous item's runner, which is why `runner`
      // outlives each iteration.
      runner = std::make_unique<TItemRunner>(planItem, context, planItem.ContinuesSet() ? runner.get() : nullptr);
      runner->Configure();
      TConvertItem& item = runner->Item();
      // Tables-to-tables sessions take a created table's single primary key when they have none.
      const bool takesCreatedKey = !creates.empty() && planItem.Shape == TItemShape::NToN;
      const std::string createdKey = takesCreatedKey ? CreatedTableKey(context, planItem.Source, creates) : std::string();
      out << runner->SourceName() << " -> " << runner->DestName() << " ("
          << LoadTypeText(runner->DestOptions(), createdKey) << ")\n";
      // An item whose table would be created shows its statements and is not prepared. Otherwise
      // only items that transfer data are prepared, so their columns can be listed.
      if (!creates.empty()) {
        out << "   table to be created:\n";
        // CRLF becomes LF and surrounding blanks are trimmed, so statements print uniformly.
        for (const std::string& sql : creates) out << Trim(ReplaceAll(sql, "\r\n", "\n")) << "\n";
      } else if (item.NeedsDataTransfer()) {
        item.Prepare();
        out << "   columns: " << ColumnPairs(item.SourceOptions->TableStruct().FieldNames, item.DataWriter().FieldNames())
            << "\n";
      }
    } catch (const std::exception& error) {
      out << "   cannot run: " << error.what() << "\n";
      ok = false;
    }
    // Notices are printed even for an item that failed.
    for (const std::string& notice : notices) out << "   note: " << notice << "\n";
  }
  return ok;
}

}  // namespace quarrow
