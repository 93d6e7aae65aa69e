/*
 * Default dialect behaviour that each kind may override: texts are escaped by doubling single
 * quotes, parameters become plain ":name" references, and name qualification and lists are built
 * on the virtual QuoteName. A kind that overrides only QuoteName therefore still gets quoted
 * schema.table names and quoted comma lists.
 */
#include "db/UDBHelper.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {


std::string TDBHelper::EscapeText(std::string_view text) const { return ReplaceAll(std::string(text), "'", "''"); }

std::string TDBHelper::GetTypedParam(std::string_view param, std::string_view) const { return ":" + std::string(param); }
std::string TDBHelper::GetLobParam(std::string_view param, std::string_view) const { return ":" + std::string(param); }

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
  if (NeedsStringToDateFunction()) {
    // A kind that answers true to NeedsStringToDateFunction but does not override this fails here,
    // instead of getting empty text.
    throw std::runtime_error("Class: " + ClassName() + " Should implement GetStringToDateFunction");
  }
  return {};
}

bool TDBHelper::CanUseDatasetRecordCount(TUniConnection*, std::string_view) const { return true; }

void TDBHelper::AdjustColumnTypes(std::vector<std::string>&) const {}

std::string TDBHelper::QualifiedName(std::string_view schema, std::string_view table) const {
  std::string s = Trim(schema);
  std::string quoted = QuoteName(Trim(table));
  // With the default QuoteName, schema " dbo " and table "t" give "dbo.t"; a blank schema gives
  // just "t".
  return s.empty() ? quoted : QuoteName(s) + "." + quoted;
}

std::string TDBHelper::QuoteNameList(const std::vector<std::string>& names) const {
  std::vector<std::string> quoted;
  for (const auto& name : names) quoted.push_back(QuoteName(name));
  return JoinStrings(quoted, ",");
}

}  // namespace quarrow
