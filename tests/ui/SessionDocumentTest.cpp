// Saved sessions in the window: a file of each kind opens as a document that shows its kind,
// source, destination, load type and items; a file that is no session shows why in a message
// instead of a document; "quarrow --gui FILE" opens its file once the window is up; opened
// files come back in "Recent Sessions".
#include <gtest/gtest.h>

#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTableWidget>
#include <iostream>
#include <string>
#include <vector>

#include "app/UAppSettings.h"
#include "db/UDBObjectFactory.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "session/UConvertSession.h"
#include "ui/UConvertWizard.h"
#include "ui/UMainForm.h"
#include "ui/USessionDocument.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

struct SessionCase {
  const char* file;
  const char* text;
  const char* kind;
  const char* loadType;
  std::vector<std::pair<const char*, const char*>> items;
  const char* destinationHas;
};

const SessionCase kSessions[] = {
    {"customers.uld",
     "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=main\nSourceTable=customers\n"
     "DestSchema=dbo\nDestTable=clients\nLoadType=1\n",
     "Table To Table", "Replace", {}, "clients"},
    {"best.ulq",
     "[Load]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\n"
     "Sql=select name from customers\nDestSchema=dbo\nDestTable=best_customers\nLoadType=3\n",
     "Query To Table", "Upsert", {}, "best_customers"},
    {"history.uls",
     "[Load]\nConvertType=TableSetToTable\nSourceType=TableSet\nDestType=Table\nSourceSchema=main\n"
     "SelectedItems=orders_2022,orders_2023\nDestSchema=dbo\nDestTable=order_history\nLoadType=0\n",
     "Similar Tables To 1 Table", "Append",
     {{"orders_2022", "order_history"}, {"orders_2023", "order_history"}}, "order_history"},
    {"shop.ula",
     "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\nSourceSchema=main\n"
     "SelectedItems=products,orders\nDestSchema=dbo\nLoadType=Update\n"
     "TableMaps=-1;products;shop_products|-1;orders;shop_orders\n",
     "Tables To Tables", "Update", {{"products", "shop_products"}, {"orders", "shop_orders"}}, "dbo"},
};

class SessionDocumentTest : public ::testing::Test {
 protected:
  test::Registered registered_;
  QString Write(const std::string& name, const std::string& text) {
    test::WriteBytes(dir_.File(name), text);
    return QString::fromStdString(dir_.File(name));
  }
  test::TempDir dir_;
  TDBObjectFactory source_{"Sqlite"};
  TDBObjectFactory target_{"MsSql"};
};

TEST_F(SessionDocumentTest, EachKindOpensAsADocumentShowingWhatTheFileHolds) {
  TMainForm window(source_, target_);
  for (const SessionCase& c : kSessions) {
    SCOPED_TRACE(c.file);
    QString why;
    auto failed = QObject::connect(&window, &TMainForm::SessionOpenFailed, [&](const QString& m) { why = m; });
    TSessionDocument* document = window.OpenSessionFile(Write(c.file, c.text));
    QObject::disconnect(failed);
    EXPECT_EQ(why.toStdString(), "");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->KindText(), c.kind);
    EXPECT_EQ(document->LoadTypeText(), c.loadType);
    EXPECT_TRUE(document->DestinationText().contains(c.destinationHas)) << document->DestinationText().toStdString();
    const QTableWidget& items = *document->ItemGrid();
    if (c.items.empty()) {
      EXPECT_EQ(items.rowCount(), 1) << "one source, one destination";
    } else {
      ASSERT_EQ(items.rowCount(), static_cast<int>(c.items.size()));
      for (int row = 0; row < items.rowCount(); ++row) {
        EXPECT_EQ(items.item(row, 0)->text(), c.items[static_cast<size_t>(row)].first);
        EXPECT_TRUE(items.item(row, 1)->text().contains(c.items[static_cast<size_t>(row)].second))
            << items.item(row, 1)->text().toStdString();
      }
    }
    EXPECT_EQ(window.Documents()->subWindowList().back()->windowTitle(), c.file);
  }
  EXPECT_EQ(window.Documents()->subWindowList().size(), 4);

  // Loading lists each file in its kind's recent sessions.
  window.FillRecentSessions();
  QStringList recent;
  for (QAction* action : window.RecentSessionsMenu()->actions()) recent << action->text();
  for (const SessionCase& c : kSessions) {
    EXPECT_TRUE(recent.contains(QString::fromStdString(dir_.File(c.file)))) << c.file;
  }
}

TEST_F(SessionDocumentTest, AFileThatIsNoSessionShowsWhyAndOpensNothing) {
  TMainForm window(source_, target_);
  struct Case {
    const char* name;
    const char* text;  // nullptr: no such file
  };
  const Case cases[] = {
      {"missing.uld", nullptr},
      {"notes.txt", "just some notes\n"},
      {"broken.ula", "[Load]\nConvertType=TableSetToTableSet\nTableMaps=maybe;products;shop_products\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = c.text == nullptr ? QString::fromStdString(dir_.File(c.name)) : Write(c.name, c.text);
    QString message;
    auto connection = QObject::connect(&window, &TMainForm::SessionOpenFailed, [&](const QString& m) { message = m; });
    EXPECT_EQ(window.OpenSessionFile(path), nullptr);
    QObject::disconnect(connection);
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_GT(message.size(), path.size() + 30) << "says why: " << message.toStdString();
    EXPECT_TRUE(window.Documents()->subWindowList().isEmpty());
    // The message box is up without holding up the window.
    bool shown = false;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->text() == message) shown = true;
      box->close();
    }
    EXPECT_TRUE(shown);
  }
}

TEST_F(SessionDocumentTest, AStartSessionOpensOnceTheWindowIsUp) {
  test::TdsTestServer server;
  {
    auto db = test::SqliteConnection(dir_.File("shop.db"));
    db->Open();
    db->ExecSQL("create table products (id integer, name text)");
    db->ExecSQL("create table orders (id integer, product_id integer)");
  }
  // Logged on already and no start dialog: showing the window asks nothing.
  source_.GetLogon().LogonFromCmd({{"sqlite_database", dir_.File("shop.db")}});
  target_.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                   {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                   {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
  struct Restore {
    bool was = TAppSettings::Instance().ShowLaunch;
    ~Restore() { TAppSettings::Instance().ShowLaunch = was; }
  } restore;
  TAppSettings::Instance().ShowLaunch = false;
  TMainForm window(source_, target_);
  window.ShowLoggedOn();
  // Logged on, every kind has its wizard: the start session opens in it, not as a document.
  const SessionCase& tables = kSessions[3];
  window.SetStartSessionFile(Write(tables.file, tables.text));
  // What showing the window does, without a platform window.
  QShowEvent shown;
  QApplication::sendEvent(&window, &shown);
  TConvertWizard* wizard = nullptr;
  ASSERT_TRUE(test::WaitFor([&] { return (wizard = window.findChild<TConvertWizard*>()) != nullptr; }));
  wizard->OnQuestion = [](const QString&) { return false; };
  ASSERT_TRUE(test::WaitFor([&] { return !wizard->Busy(); }));
  EXPECT_EQ(wizard->Session().ConvertTypeOptions().ConvertType, "TableSetToTableSet");
  EXPECT_EQ(wizard->CurrentIndex(), wizard->PageCount() - 2) << "at the summary";
  EXPECT_TRUE(window.Documents()->subWindowList().isEmpty());
  wizard->close();
  EXPECT_TRUE(test::WaitFor([&] { return window.findChild<TConvertWizard*>() == nullptr; }));
  window.Logoff();
}

}  // namespace
}  // namespace quarrow::ui
