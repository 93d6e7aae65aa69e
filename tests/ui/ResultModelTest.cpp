// The block-fetching result model shared by the SQL window and the data viewer: rows come one
// block per fetchMore, only a few blocks stay in memory however far the grid scrolls, and NULL,
// empty texts, binary values and numbers each show as themselves.
#include <gtest/gtest.h>

#include <QtGui/QBrush>
#include <functional>
#include <memory>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UResultModel.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

struct Side {
  const char* name;
  std::function<std::unique_ptr<TUniConnection>()> settings;
  const char* blobType;
  const char* blobLiteral;
};

class ResultModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }

  std::vector<Side> Sides() {
    return {{"SQLite", [this] { return test::SqliteConnection(dir_.File("grid.db")); }, "blob", "x'0102FF'"},
            {"SQL Server",
             [this] {
               return test::TestServerConnection(server_);
             },
             "varbinary(40)", "0x0102FF"}};
  }

  static void Fill(TUniConnection& settings, const std::vector<std::string>& statements) {
    TUniConnection c;
    c.AssignSettings(settings);
    c.Open();
    for (const auto& s : statements) c.ExecSQL(s);
  }

  static bool RunAndWait(TResultModel& model, const QString& sql, bool count = true) {
    model.Run(sql, count);
    return test::WaitFor([&] { return !model.Running() && !model.Fetching(); });
  }

  test::TempDir dir_;
  test::TdsTestServer server_;
};

TEST_F(ResultModelTest, EachFetchAddsOneBlockAndMemoryStaysBoundedToTheEnd) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    std::string insert = "insert into numbers values (0)";
    for (int i = 1; i < 1000; ++i) insert += ",(" + std::to_string(i) + ")";
    Fill(*settings, {"create table numbers (n int)", insert});

    TResultModel model(*settings);
    model.SetBlockRows(100);
    ASSERT_TRUE(RunAndWait(model, "select n from numbers order by n", false));
    EXPECT_TRUE(model.Summary().HasRows);
    EXPECT_EQ(model.rowCount(), 100) << "only the first block until the grid asks";
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_FALSE(model.canFetchMore({})) << "one block at a time";
    ASSERT_TRUE(test::WaitFor([&] { return !model.Fetching(); }));
    EXPECT_EQ(model.rowCount(), 200);

    while (model.canFetchMore({})) {
      model.fetchMore({});
      ASSERT_TRUE(test::WaitFor([&] { return !model.Fetching(); }));
      EXPECT_LE(model.RowsInMemory(), 800) << "a few blocks, not every row fetched";
    }
    EXPECT_TRUE(model.AtEnd());
    ASSERT_EQ(model.rowCount(), 1000);
    // Rows from blocks no longer in memory read back as they came.
    for (int row : {999, 0, 500, 1}) EXPECT_EQ(model.index(row, 0).data().toInt(), row);
    EXPECT_LE(model.RowsInMemory(), 800);
  }
}

TEST_F(ResultModelTest, NullsEmptyTextsBinaryValuesAndNumbersShowApart) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    Fill(*settings, {std::string("create table v (n int, t varchar(10), b ") + side.blobType + ")",
                     std::string("insert into v values (7, '', ") + side.blobLiteral + ")",
                     "insert into v values (NULL, NULL, NULL)"});
    TResultModel model(*settings);
    ASSERT_TRUE(RunAndWait(model, "select n, t, b from v order by n desc"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "t");

    const QModelIndex empty = model.index(0, 1);
    const QModelIndex null = model.index(1, 1);
    EXPECT_EQ(empty.data().toString(), "");
    EXPECT_EQ(null.data().toString(), TResultModel::kNullText);
    EXPECT_FALSE(empty.data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(null.data(Qt::ForegroundRole).isValid()) << "NULL is drawn greyed";
    EXPECT_EQ(model.PlainText(1, 1), "");

    EXPECT_EQ(model.index(0, 2).data().toString(), "(3 bytes) 0x0102FF");
    EXPECT_EQ(model.index(1, 2).data().toString(), TResultModel::kNullText);
    EXPECT_EQ(model.PlainText(0, 2), "0102FF");

    const auto alignment = [&](int column) {
      return model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignRight) << "numbers right-aligned";
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
  }
}

}  // namespace
}  // namespace quarrow::ui
