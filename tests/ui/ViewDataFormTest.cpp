// "View Data" pages through a table 50 rows at a time on either side and shows the count.
#include <gtest/gtest.h>

#include <QtWidgets/QTableView>
#include <functional>
#include <memory>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UResultModel.h"
#include "ui/UViewDataForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

TEST(ViewDataFormTest, RowsArriveFiftyAtATimeWithTheCountOnTop) {
  test::UiApplication();
  RegisterProgramClasses();
  test::TempDir dir;
  test::TdsTestServer server;
  std::vector<std::pair<const char*, std::function<std::unique_ptr<TUniConnection>()>>> sides = {
      {"SQLite", [&] { return test::SqliteConnection(dir.File("view.db")); }},
      {"SQL Server", [&] {
         return test::TestServerConnection(server);
       }}};
  for (const auto& [name, make] : sides) {
    SCOPED_TRACE(name);
    auto settings = make();
    {
      TUniConnection c;
      c.AssignSettings(*settings);
      c.Open();
      c.ExecSQL("create table items (id int, label varchar(20))");
      std::string insert = "insert into items values (1, 'item 1')";
      for (int i = 2; i <= 120; ++i) insert += ",(" + std::to_string(i) + ", 'item " + std::to_string(i) + "')";
      c.ExecSQL(insert);
    }
    TViewDataForm form(*settings);
    EXPECT_EQ(form.windowTitle(), "View Data");
    form.Open("select id, label from items");
    ASSERT_TRUE(test::WaitFor([&] { return !form.Model()->Running() && !form.Model()->Fetching(); }));
    EXPECT_EQ(form.CountText(), "120 Records");
    EXPECT_EQ(form.Model()->rowCount(), TViewDataForm::kFetchRows);
    for (int expected : {100, 120}) {
      ASSERT_TRUE(form.Model()->canFetchMore({}));
      form.Model()->fetchMore({});
      ASSERT_TRUE(test::WaitFor([&] { return !form.Model()->Fetching(); }));
      EXPECT_EQ(form.Model()->rowCount(), expected);
    }
    EXPECT_FALSE(form.Model()->canFetchMore({}));
    EXPECT_EQ(form.Model()->index(119, 1).data().toString(), "item 120");

    form.Open("select * from no_such_table");
    ASSERT_TRUE(test::WaitFor([&] { return !form.Model()->Running(); }));
    EXPECT_TRUE(form.ErrorText().contains("no_such_table")) << form.ErrorText().toStdString();
    EXPECT_EQ(form.CountText(), "");
  }
}

}  // namespace
}  // namespace quarrow::ui
