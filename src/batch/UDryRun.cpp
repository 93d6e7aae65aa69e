#include "batch/UDryRun.h"

#include <vector>

#include "base/UItemNotices.h"
#include "engine/URunContext.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UConvertTypeOptions.h"
#include "session/USourceOptions.h"
#include "session/UTableDestOptions.h"

namespace quarrow {

namespace {

std::string LoadTypeText(const TDestOptions& dest) {
  const auto* table = dynamic_cast<const TTableDestOptions*>(&dest);
  if (table == nullptr) return {};
  const std::string& load = table->TableOptions.LoadType;
  std::string text = load.empty() ? std::string("Append") : load;
  if (SameText(load, "Update") || SameText(load, "Upsert")) {
    text += ", key " + (Trim(table->TableOptions.UpdateKey).empty() ? std::string("(none)") : table->TableOptions.UpdateKey);
  }
  return text;
}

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
  struct TRestorePlan {
    TRunContext& context;
    std::function<void(const std::string&)> previous;
    ~TRestorePlan() { context.PlanDestTables = std::move(previous); }
  } restore{context, std::move(planned)};
  std::unique_ptr<TConvertSession> session = factory.LoadSession(sessionFile, &context);
  session->Item().StrictColumnNames = strictColumnNames;
  std::vector<std::string> notices;
  TItemNoticeScope noticed([&](const std::string& text) { notices.push_back(text); });
  const int items = session->ItemCount();
  out << "Session " << sessionFile << " (" << session->ConvertTypeOptions().ConvertType << "), " << items
      << (items == 1 ? " item" : " items") << "; dry run, nothing is written\n";
  bool ok = true;
  for (int i = 0; i < items; ++i) {
    creates.clear();
    notices.clear();
    out << i + 1 << ". ";
    try {
      session->ConfigOne(i);
      TConvertItem& item = session->Item();
      out << session->CurrentSourceName() << " -> " << session->CurrentDestName() << " ("
          << LoadTypeText(*item.DestOptions) << ")\n";
      if (!creates.empty()) {
        out << "   table to be created:\n";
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
    for (const std::string& notice : notices) out << "   note: " << notice << "\n";
  }
  return ok;
}

}  // namespace quarrow
