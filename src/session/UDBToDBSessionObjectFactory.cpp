/*
 * Supplies the database-to-database conversions: table, query, similar tables into one table, and
 * table set into table set. It fills the factory's extension, session file and class stem tables,
 * and it builds table column options for N-to-N item maps. Create is the way to obtain a ready
 * factory, because the registration hooks are virtual and can only run through Initialize once
 * construction is finished.
 */
#include "session/UDBToDBSessionObjectFactory.h"

#include <stdexcept>

#include "base/URttiUtil.h"
#include "session/UDestSetContainOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/UTableSourceOptions.h"

namespace quarrow {

std::unique_ptr<TDBToDBSessionObjectFactory> TDBToDBSessionObjectFactory::Create() {
  auto factory = std::make_unique<TDBToDBSessionObjectFactory>();
  factory->Initialize();
  return factory;
}

std::unique_ptr<TTableItemMapSourceColumnOptions> TDBToDBSessionObjectFactory::NewItemMapSourceColumnOptions(
    std::string_view type, std::vector<TItemMapItem>& items) const {
  // The set types are passed unstripped, and "TableSet" is the only N-to-N type this factory
  // registers; any other type raises.
  if (type != "TableSet") {
    throw std::runtime_error("TDBToDBSessionObjectFactory.NewItemMapSourceColumnOptions Error SourceType: " +
                             std::string(type));
  }
  return std::make_unique<TTableItemMapSourceColumnOptions>(items);
}

std::unique_ptr<TTableItemMapDestColumnOptions> TDBToDBSessionObjectFactory::NewItemMapDestColumnOptions(
    std::string_view type, std::vector<TItemMapItem>& items) const {
  if (type != "TableSet") {
    throw std::runtime_error("TDBToDBSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: " +
                             std::string(type));
  }
  return std::make_unique<TTableItemMapDestColumnOptions>(items);
}

void TDBToDBSessionObjectFactory::RegisterExtensions() {
  // These extensions let LoadSession derive the convert type for a file whose main section names
  // none.
  RegisterExtension(".uld", "TableToTable");
  RegisterExtension(".ulq", "QueryToTable");
  RegisterExtension(".uls", "TableSetToTable");
  RegisterExtension(".ula", "TableSetToTableSet");
}

void TDBToDBSessionObjectFactory::RegisterSessionFileSettings() {
  // Each convert type registered above gets its own setting, and each names the same extension
  // that RegisterExtensions maps to that convert type.
  RegisterSessionFileSetting("TableToTable",
                             {"TableSessions", "Import From Table Session(*.uld)|*.uld", "uld", "Load"});
  RegisterSessionFileSetting("QueryToTable",
                             {"QuerySessions", "Import From Query Session(*.ulq)|*.ulq", "ulq", "Load"});
  RegisterSessionFileSetting("TableSetToTable", {"SimilarTablesSessions",
                                                 "Similar Tables To 1 Table Import Session(*.uls)|*.uls", "uls", "Load"});
  RegisterSessionFileSetting("TableSetToTableSet",
                             {"AllSessions", "Batch Table Import Session(*.ula)|*.ula", "ula", "Load"});
}

void TDBToDBSessionObjectFactory::RegisterClassNames() {
  struct Row {
    const char* type;
    const char* role;
    const char* stem;
  };
  // The window's classes are registered with the class registry by the window module when it is
  // linked; the option classes of the core are registered here.
  static const Row kSourceRows[] = {
      {"Table_Origin", "SourceUIPackage", "TableSourceUIPackage"},
      {"Table_Origin", "SourceOptions", "TableSourceOptions"},
      {"Table_Origin", "SourceController", "TableSourceController"},
      {"Query_Origin", "SourceUIPackage", "QuerySourceUIPackage"},
      {"Query_Origin", "SourceOptions", "QuerySourceOptions"},
      {"Query_Origin", "SourceController", "QuerySourceController"},
      {"Table", "SourceUIPackage", "ShowDataSourceUIPackage"},
      {"Table", "SourceOptions", "TableSourceOptions"},
      {"Table", "SourceController", "ShowDataSourceController"},
      {"Query", "SourceUIPackage", "ShowDataSourceUIPackage"},
      {"Query", "SourceOptions", "QuerySourceOptions"},
      {"Query", "SourceController", "ShowDataSourceController"},
      {"Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage"},
      {"Table", "SourceSetChoiceOptions", "SchemaChoiceOptions"},
      {"Table", "SourceSetChoiceController", "SchemaChoiceController"},
  };
  // "Table" is the only destination type; "TableSet" destinations reach these rows through the
  // prefix "Table".
  static const Row kDestRows[] = {
      {"Table", "DestUIPackage", "TableDestUIPackage"},
      {"Table", "DestOptions", "TableDestOptions"},
      {"Table", "DestController", "TableDestController"},
      {"Table", "DestSetContainUIPackage", "SchemaContainUIPackage"},
      {"Table", "DestSetContainOptions", "SchemaContainOptions"},
      {"Table", "DestSetContainController", "SchemaContainController"},
  };
  for (const Row& row : kSourceRows) RegisterSourceClass(row.type, row.role, row.stem);
  for (const Row& row : kDestRows) RegisterDestClass(row.type, row.role, row.stem);
  // Only the core option classes are put into the class registry here; creating a UI package or
  // controller stem fails with the registry's error unless another module registers that class.
  TRttiUtil::RegisterType<TTableSourceOptions>();
  TRttiUtil::RegisterType<TQuerySourceOptions>();
  TRttiUtil::RegisterType<TTableDestOptions>();
  TRttiUtil::RegisterType<TSchemaChoiceOptions>();
  TRttiUtil::RegisterType<TSchemaContainOptions>();
}

}  // namespace quarrow
