// The object tree over a SQLite file and the SQL Server stand-in: children appear after the
// worker has read them, a "loading…" child stands in meanwhile, and a failed read is an item.
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "app/UClassRegistrations.h"
#include "db/UUniSqlExecutor.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UDBTreeModel.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

QStringList Texts(const TDBTreeModel& model, const QModelIndex& parent) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(parent); ++row) texts << model.index(row, 0, parent).data().toString();
  return texts;
}

QModelIndex Child(const TDBTreeModel& model, const QModelIndex& parent, const QString& text) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    if (model.index(row, 0, parent).data().toString() == text) return model.index(row, 0, parent);
  }
  return {};
}

// Fetches the children of `parent` and waits until they are in.
QStringList Load(TDBTreeModel& model, const QModelIndex& parent) {
  EXPECT_TRUE(model.canFetchMore(parent));
  model.fetchMore(parent);
  EXPECT_FALSE(model.canFetchMore(parent)) << "a second fetch would read twice";
  EXPECT_TRUE(test::WaitFor([&] {
    return model.rowCount(parent) > 0 && model.KindOf(model.index(0, 0, parent)) != TNodeKind::Loading;
  }));
  return Texts(model, parent);
}

class DBTreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }
  test::TempDir dir_;
};

TEST_F(DBTreeModelTest, SqliteTablesViewsColumnsKeysAndIndexesLoadOnTheWorker) {
  auto db = test::SqliteConnection(dir_.File("shop.db"));
  db->Open();
  TUniSqlExecutor(db.get()).Execute(
      "create table customers (id integer primary key, name varchar(40) not null, city text);"
      "create unique index ux_customers_name on customers(name);"
      "create table orders (customer int, line int, amount numeric(10,2), primary key (customer, line));"
      "create view big_orders as select * from orders where amount > 100");
  db->Close();

  TDBTreeModel model(*db);
  const QModelIndex database = model.index(0, 0);
  EXPECT_EQ(database.data().toString().toStdString(), db->Database);
  ASSERT_EQ(Texts(model, database), (QStringList{"Tables", "Views"}));

  const QModelIndex tables = model.index(0, 0, database);
  model.fetchMore(tables);
  ASSERT_EQ(model.rowCount(tables), 1);
  EXPECT_EQ(model.KindOf(model.index(0, 0, tables)), TNodeKind::Loading) << "a stand-in while the worker reads";
  ASSERT_TRUE(test::WaitFor([&] { return model.KindOf(model.index(0, 0, tables)) != TNodeKind::Loading; }));
  EXPECT_EQ(Texts(model, tables), (QStringList{"customers", "orders"}));

  const QModelIndex customers = Child(model, tables, "customers");
  EXPECT_EQ(model.KindOf(customers), TNodeKind::Table);
  EXPECT_EQ(Load(model, customers), (QStringList{"id : integer", "name : varchar(40) not null", "city : text",
                                                 "Primary key (id)", "Unique index ux_customers_name (name)"}));
  const QModelIndex orders = Child(model, tables, "orders");
  EXPECT_TRUE(Load(model, orders).contains("Primary key (customer, line)")) << "key columns in key order";

  const QModelIndex views = model.index(1, 0, database);
  EXPECT_EQ(Load(model, views), (QStringList{"big_orders"}));
  EXPECT_EQ(Load(model, model.index(0, 0, views)).size(), 3) << "a view lists its columns";
}

TEST_F(DBTreeModelTest, SqlServerSchemasAndTablesFromTheServer) {
  test::TdsTestServer server;
  TUniConnection settings;
  settings.ProviderName = "SQL Server";
  test::PointAtTestServer(settings, server);
  {
    TUniConnection db;
    db.AssignSettings(settings);
    db.Open();
    TUniSqlExecutor(&db).Execute("create table dbo.Products (id int not null primary key, title nvarchar(50))");
  }

  TDBTreeModel model(settings);
  QStringList schemas;
  QString defaultSchema;
  QObject::connect(&model, &TDBTreeModel::SchemasLoaded, [&](const QStringList& names, const QString& schema, bool) {
    schemas = names;
    defaultSchema = schema;
  });
  model.LoadSchemas();
  ASSERT_TRUE(test::WaitFor([&] { return !defaultSchema.isEmpty(); }));
  EXPECT_TRUE(schemas.contains("dbo"));
  EXPECT_EQ(defaultSchema, "dbo");

  model.SetSchema("dbo");
  const QModelIndex database = model.index(0, 0);
  EXPECT_EQ(database.data().toString(), "dbo") << "the root shows the chosen schema";
  const QModelIndex tables = model.index(0, 0, database);
  ASSERT_TRUE(Load(model, tables).contains("Products"));
  const QStringList columns = Load(model, Child(model, tables, "Products"));
  EXPECT_TRUE(columns.contains("id : int not null")) << columns.join(" | ").toStdString();
  EXPECT_TRUE(columns.contains("Primary key (id)")) << columns.join(" | ").toStdString();
}

TEST_F(DBTreeModelTest, AFailedReadShowsAsAnErrorItemAndRefreshTriesAgain) {
  const std::string path = dir_.File("missing.db");
  auto settings = test::SqliteConnection(path, /*create=*/false);
  TDBTreeModel model(*settings);
  const QModelIndex tables = model.index(0, 0, model.index(0, 0));
  const QStringList shown = Load(model, tables);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(model.KindOf(model.index(0, 0, tables)), TNodeKind::Error);
  EXPECT_FALSE(shown.front().isEmpty()) << "the error's message is the item's text";

  // Once the file exists a refresh reads it.
  auto db = test::SqliteConnection(path);
  db->Open();
  db->ExecSQL("create table t (x int)");
  db->Close();
  model.Refresh();
  EXPECT_EQ(Load(model, model.index(0, 0, model.index(0, 0))), (QStringList{"t"}));
}

}  // namespace
}  // namespace quarrow::ui
