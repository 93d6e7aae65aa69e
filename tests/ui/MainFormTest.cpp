// The main window's states: before logon only Logon and Exit work; a logon binds both trees and
// names the sides; a logoff empties the trees and says so in the caption.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeView>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"
#include "ui/UMainForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

TEST(MainFormTest, LogonBindsBothTreesAndLogoffEmptiesThem) {
  test::UiApplication();
  RegisterProgramClasses();
  test::TempDir dir;
  test::TdsTestServer server;
  TDBObjectFactory source("Sqlite");
  TDBObjectFactory target("MsSql");
  TMainForm window(source, target);
  EXPECT_EQ(window.windowTitle(), "Quarrow");
  EXPECT_TRUE(window.LogonAction()->isEnabled());
  EXPECT_FALSE(window.LogoffAction()->isEnabled());
  EXPECT_EQ(window.SourceView()->Model(), nullptr);

  {
    auto db = test::SqliteConnection(dir.File("shop.db"));
    db->Open();
    db->ExecSQL("create table customers (id int)");
  }
  source.GetLogon().LogonFromCmd({{"sqlite_database", dir.File("shop.db")}});
  target.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                  {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                  {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
  window.ShowLoggedOn();
  EXPECT_FALSE(window.LogonAction()->isEnabled());
  EXPECT_TRUE(window.LogoffAction()->isEnabled());
  EXPECT_EQ(window.windowTitle().toStdString(),
            "Quarrow -- Source SQLite: " + dir.File("shop.db") + "  Target SQL Server: sa@127.0.0.1:" +
                std::to_string(server.Port()) + ":master");

  TDBTreeModel* sourceModel = window.SourceView()->Model();
  ASSERT_NE(sourceModel, nullptr);
  const QModelIndex tables = sourceModel->index(0, 0, sourceModel->index(0, 0));
  sourceModel->fetchMore(tables);  // what expanding the node does in a shown window
  ASSERT_TRUE(test::WaitFor([&] { return sourceModel->index(0, 0, tables).data().toString() == "customers"; }));
  EXPECT_TRUE(window.SourceView()->SchemaBox()->isHidden()) << "SQLite has no schemas";
  ASSERT_TRUE(test::WaitFor([&] { return window.TargetView()->SchemaBox()->currentText() == "dbo"; }));
  EXPECT_FALSE(window.TargetView()->SchemaBox()->isHidden());

  window.Logoff();
  EXPECT_EQ(window.windowTitle(), "Quarrow -- Not Logged On");
  EXPECT_TRUE(window.LogonAction()->isEnabled());
  EXPECT_EQ(window.SourceView()->Model(), nullptr);
  EXPECT_FALSE(source.GetLogon().IsConnected());
  EXPECT_FALSE(target.GetLogon().IsConnected());
}

}  // namespace
}  // namespace quarrow::ui
