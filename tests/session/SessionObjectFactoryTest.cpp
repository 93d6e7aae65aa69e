#include <gtest/gtest.h>

#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UTableSourceOptions.h"

namespace quarrow {
namespace {

TEST(SessionObjectFactory, CreatesOptionsByTypeAndRole) {
  auto factory = TDBToDBSessionObjectFactory::Create();
  EXPECT_EQ(factory->NewSourceOptions("Table")->ClassName(), "TTableSourceOptions");
  EXPECT_EQ(factory->NewSourceOptions("table_origin")->ClassName(), "TTableSourceOptions");
  EXPECT_EQ(factory->NewSourceOptions("Query")->ClassName(), "TQuerySourceOptions");
  EXPECT_EQ(factory->NewDestOptions("Table")->ClassName(), "TTableDestOptions");
  EXPECT_EQ(factory->GetSourceTypeClass("Table", "SourceController"), "ShowDataSourceController");

  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { factory->GetSourceTypeClass("Table", "NoSuchRole"); },
       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: Table/NoSuchRole"},
      {[&] { factory->GetDestTypeClass("Query", "DestOptions"); },
       "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: Query/DestOptions"},
      // The window's classes are not part of the core.
      {[&] { factory->NewSourceRoleObject("Table", "SourceUIPackage"); },
       "Can not find class type: UShowDataSourceUIPackage.TShowDataSourceUIPackage"},
      {[&] {
         TConvertTypeOptions odd;
         odd.ConvertType = "TableToTableSet";
         odd.SourceType = "Table";
         odd.DestType = "TableSet";
         factory->NewSession(TConvertTypeOptions::Copy(odd));
       },
       "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ConvertType: TableToTableSet, "
       "SourceType: Table, DestType: TableSet, SourceStoreType: "},
      {[&] {
         std::vector<TItemMapItem> items;
         factory->NewItemMapDestColumnOptions("Table", items);
       },
       "TDBToDBSessionObjectFactory.NewItemMapDestColumnOptions Error DestType: Table"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace quarrow
