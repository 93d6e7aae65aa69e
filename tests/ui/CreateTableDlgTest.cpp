// The create-table dialog: names made unique as the columns are placed, the "Field Type " choice,
// the checks before a table is created (messages as the user reads them), what View SQL shows,
// the view-only mode that creates nothing, and a table created on the TDS test server from the
// target tree, with the Sql Message window saying how it went.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UClassRegistrations.h"
#include "support/TdsTestServer.h"
#include "support/TestConnections.h"
#include "tables/UTableCreator.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"
#include "ui/USqlMessageForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

using C = TCreateTableDlg;

class CreateTableDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
    dialog = std::make_unique<TCreateTableDlg>();
    dialog->SetCreator(NewTableCreator("SQL Server"));
    dialog->SetSchemas({"dbo", "sales"}, "sales", true);
    dialog->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  }

  QString Cell(int row, int column) const { return dialog->ColumnGrid()->item(row, column)->text(); }
  void SetCell(int row, int column, const QString& text) { dialog->ColumnGrid()->item(row, column)->setText(text); }
  void Check(int row, int column, bool on) {
    dialog->ColumnGrid()->item(row, column)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  bool Checked(int row, int column) const {
    return dialog->ColumnGrid()->item(row, column)->checkState() == Qt::Checked;
  }
  QStringList Names() const {
    QStringList names;
    for (int row = 0; row < dialog->ColumnGrid()->rowCount(); ++row) names << Cell(row, C::kName);
    return names;
  }
  std::unique_ptr<TCreateTableDlg> dialog;
  std::vector<std::string> messages;
};

TEST(UniqueColumnNameTest, CountersFollowTheCutOffRest) {
  struct Case {
    std::string name;
    std::vector<std::string> placed;
    int maxLength;
    std::string expected;
  };
  const std::string long124(124, 'a');
  const std::vector<Case> cases{
      {"X", {}, 128, "X"},
      {"X", {"X"}, 128, "X_001"},
      {"X", {"X", "X_001"}, 128, "X_001_001"},
      {"x", {"X"}, 128, "x_001"},  // SQL Server compares names without regard to case
      {long124 + "_7", {long124 + "_7"}, 128, long124 + "_008"},
      {long124 + "_ab", {long124 + "_ab"}, 128, long124 + "_001"},
      {"abcdefgh", {"abcdefgh"}, 8, "abcd_001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniqueColumnName(c.name, c.placed, c.maxLength), c.expected) << c.name;
  }
}

TEST_F(CreateTableDlgTest, SourceFieldsAreCleanedMadeUniqueAndTyped) {
  // Names that are one after cleaning: blanks become "_", brackets go.
  TNameValueList repeated;
  repeated.Set("a b", "int");
  repeated.Set("a_b", "");
  repeated.Set("[a b]", "datetime");
  dialog->FillFromSourceFields(repeated);
  EXPECT_EQ(Names(), (QStringList{"a_b", "a_b_001", "a_b_001_001"}));
  EXPECT_EQ(Cell(1, C::kType), "nvarchar(255)") << "no type gives the creator's default";
  EXPECT_EQ(dialog->FieldTypeBox()->currentText(), "Auto Detect");
  EXPECT_FALSE(Checked(0, C::kNotNull) || Checked(0, C::kPrimaryKey) || Checked(0, C::kAutoIncrement));

  QStringList modes;
  for (int i = 0; i < dialog->FieldTypeBox()->count(); ++i) modes << dialog->FieldTypeBox()->itemText(i);
  ASSERT_GE(modes.size(), 2);
  EXPECT_EQ(modes[0], "Auto Detect");
  EXPECT_EQ(modes[1], "nvarchar(255)");

  // A fixed type sets every row; Auto Detect gives each row its own again, renamed or not.
  SetCell(0, C::kName, "renamed");
  dialog->FieldTypeBox()->setCurrentIndex(2);
  const QString fixed = dialog->FieldTypeBox()->currentText();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, C::kType), fixed);
  dialog->FieldTypeBox()->setCurrentIndex(0);
  EXPECT_EQ(Cell(0, C::kType), "int");
  EXPECT_EQ(Cell(1, C::kType), "nvarchar(255)");
  EXPECT_EQ(Cell(2, C::kType), "datetime");
}

TEST_F(CreateTableDlgTest, EditingRowsAndNotNull) {
  TNameValueList fields;
  fields.Set("id", "bigint");
  fields.Set("name", "nvarchar(50)");
  dialog->FillFromSourceFields(fields);
  Check(0, C::kNotNull, true);
  Check(0, C::kPrimaryKey, true);
  Check(0, C::kAutoIncrement, true);
  Check(0, C::kNotNull, false);
  EXPECT_FALSE(Checked(0, C::kPrimaryKey)) << "a nullable column is no key";
  EXPECT_FALSE(Checked(0, C::kAutoIncrement));

  QTableWidget& grid = *dialog->ColumnGrid();
  grid.setCurrentCell(0, 0);
  dialog->InsertRow();
  EXPECT_EQ(Names(), (QStringList{"id", "", "name"})) << "after the selected row";
  grid.clearSelection();
  grid.setCurrentCell(-1, -1);
  dialog->DeleteRow();
  EXPECT_EQ(messages, std::vector<std::string>{"Please select the COLUMN you want to delete."});
  grid.setCurrentCell(1, 0);
  dialog->DeleteRow();
  EXPECT_EQ(Names(), (QStringList{"id", "name"}));

  dialog->Pages()->setCurrentIndex(1);
  dialog->InsertRow();
  EXPECT_EQ(dialog->IndexGrid()->rowCount(), 1) << "into an empty grid at the top";
  dialog->IndexGrid()->clearSelection();
  dialog->IndexGrid()->setCurrentCell(-1, -1);
  dialog->DeleteRow();
  EXPECT_EQ(messages.back(), "Please select the INDEX you want to delete.");
}

TEST_F(CreateTableDlgTest, ChecksStopAtTheFirstProblem) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string message;
  };
  const std::vector<Case> cases{
      {"no name", [&] { dialog->TableNameEdit()->setText("  "); }, "Please input Table Name"},
      {"bad name", [&] { dialog->TableNameEdit()->setText("a;b"); }, "Table Name can not contain char \" ;  \"."},
      {"no columns", [&] { dialog->TableNameEdit()->setText("T"); }, "No Field, Please add"},
      {"empty field name",
       [&] {
         TNameValueList fields;
         fields.Set("id", "bigint");
         fields.Set("doc", "xml");
         dialog->FillFromSourceFields(fields);
         SetCell(1, C::kName, " ");
       },
       "Please input Field Name, Row: 2"},
      {"rejected field name", [&] { SetCell(1, C::kName, "d(c)"); },
       "Field Name can not contain char \" ( )  \". Row: 2"},
      {"empty type", [&] { SetCell(1, C::kName, "doc"); SetCell(1, C::kType, ""); }, "Please select Data Type, Row: 2"},
      {"type that is no type", [&] { SetCell(1, C::kType, "int; drop table x"); },
       "Invalid Data Type int; drop table x, Row: 2"},
      {"key on a type without keys",
       [&] {
         SetCell(1, C::kType, "xml");
         Check(1, C::kNotNull, true);
         Check(1, C::kPrimaryKey, true);
       },
       "can not set primary key to data type xml"},
      {"same name twice", [&] { Check(1, C::kPrimaryKey, false); SetCell(1, C::kName, "id "); },
       "Duplicate column name \"id\" at row 1 and row 2"},
      {"index without name",
       [&] {
         SetCell(1, C::kName, "doc");
         dialog->Pages()->setCurrentIndex(1);
         dialog->InsertRow();
       },
       "Please input Index Name, Row: 1"},
      {"index without columns", [&] { dialog->IndexGrid()->item(0, C::kIndexName)->setText("ix"); },
       "Please input Columns, Row: 1"},
      {"index twice",
       [&] {
         dialog->IndexGrid()->item(0, C::kIndexColumns)->setText("id");
         dialog->InsertRow();
         dialog->IndexGrid()->item(1, C::kIndexName)->setText("ix");
         dialog->IndexGrid()->item(1, C::kIndexColumns)->setText("doc");
       },
       "Duplicate index name \"ix\" at row 1 and row 2"},
      {"all good", [&] { dialog->IndexGrid()->item(1, C::kIndexName)->setText("ix2"); }, ""},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(dialog->Validate().toStdString(), c.message) << c.what;
  }
  const TTableInfo info = dialog->BuildTableInfo();
  EXPECT_EQ(info.SchemaName, "sales");
  EXPECT_EQ(info.TableName, "T");
  EXPECT_EQ(info.FieldNames, (std::vector<std::string>{"id", "doc"}));
  EXPECT_EQ(info.NotNull.Value("doc"), "-1");
  EXPECT_EQ(info.IndexKinds.Value("ix"), "NON_UNIQUE");
}

TEST_F(CreateTableDlgTest, ViewSqlShowsTheCreatorsStatementAndViewOnlyCreatesNothing) {
  TTableInfo info;
  info.SchemaName = "dbo";
  info.TableName = "T";
  info.FieldNames = {"id", "name"};
  info.FieldTypes.Set("id", "bigint");
  info.FieldTypes.Set("name", "varchar(50)");
  info.PrimaryKeys.Set("id", "-1");
  info.NotNull.Set("id", "-1");
  dialog->SetSchema("dbo");
  dialog->TableNameEdit()->setText("T");
  dialog->FillFromTableInfo(info);
  EXPECT_TRUE(Checked(0, C::kPrimaryKey));
  dialog->ShowSql();
  EXPECT_EQ(dialog->ViewButton()->text(), "View SQL");
  EXPECT_TRUE(dialog->SqlText()->toPlainText().startsWith("create table [dbo].[T] ("));
  EXPECT_NE(dialog->SqlText()->toPlainText().indexOf("CONSTRAINT [pk_T] PRIMARY KEY([id])"), -1);
  dialog->ShowForm();
  EXPECT_EQ(dialog->ViewButton()->text(), "View Form");

  bool asked = false;
  dialog->SetCreateJob([&](const TTableInfo&, auto) { asked = true; });
  dialog->SetViewOnly(true);
  dialog->show();
  dialog->OkButton()->click();
  EXPECT_FALSE(asked) << "view-only OK never creates";
  EXPECT_FALSE(dialog->Created());
  EXPECT_TRUE(dialog->isHidden()) << "it only closes";
}

TEST(CreateTableFromTreeTest, CreatesOnTheServerAndSaysSo) {
  test::UiApplication();
  RegisterProgramClasses();
  test::TdsTestServer server;
  auto settings = test::TestServerConnection(server);
  TDBObjectView view;
  view.Bind(*settings);
  ASSERT_TRUE(test::WaitFor([&] { return !view.Model()->Loading() && view.SchemaBox()->count() > 0; }));
  ASSERT_TRUE(view.CreateTableAction()->isEnabled());

  TCreateTableDlg* dialog = nullptr;
  QObject::connect(&view, &TDBObjectView::CreateTableShown, [&](TCreateTableDlg* shown) { dialog = shown; });
  view.CreateTableAction()->trigger();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Create Table");
  EXPECT_EQ(dialog->SchemaBox()->currentText(), "dbo");
  EXPECT_EQ(dialog->ColumnGrid()->rowCount(), 0);
  std::vector<bool> ends;
  QObject::connect(dialog, &TCreateTableDlg::CreateEnded, [&](bool created) { ends.push_back(created); });

  TNameValueList fields;
  fields.Set("id", "bigint");
  fields.Set("name", "nvarchar(40)");
  dialog->FillFromSourceFields(fields);
  dialog->TableNameEdit()->setText("made");
  dialog->ColumnGrid()->item(0, C::kNotNull)->setCheckState(Qt::Checked);
  dialog->ColumnGrid()->item(0, C::kPrimaryKey)->setCheckState(Qt::Checked);
  // A type the server does not know: refused, the dialog stays for corrections.
  dialog->ColumnGrid()->item(1, C::kType)->setText("nosuchtype");
  dialog->OkButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return ends.size() == 1; }));
  EXPECT_FALSE(ends[0]);
  ASSERT_NE(dialog->MessageForm(), nullptr);
  EXPECT_EQ(dialog->MessageForm()->windowTitle(), "Sql Message");
  EXPECT_TRUE(dialog->MessageForm()->MessageLabel()->text().startsWith("Table create failed."));
  EXPECT_NE(dialog->MessageForm()->SqlText()->toPlainText().indexOf("create table [dbo].[made]"), -1);
  EXPECT_FALSE(dialog->isHidden());

  dialog->ColumnGrid()->item(1, C::kType)->setText("nvarchar(40)");
  QPointer<TCreateTableDlg> still(dialog);
  dialog->OkButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return ends.size() == 2; }));
  EXPECT_TRUE(ends[1]);
  auto* message = view.findChild<TSqlMessageForm*>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->MessageLabel()->text(), "Table created.");
  EXPECT_TRUE(test::WaitFor([&] { return still.isNull(); })) << "the dialog closes once the table is there";

  auto check = test::TestServerConnection(server);
  check->Open();
  check->ExecSQL("insert into dbo.made (id, name) values (1, N'x')");
  EXPECT_ANY_THROW(check->ExecSQL("insert into dbo.made (id, name) values (1, N'y')")) << "id is the key";
  EXPECT_TRUE(test::WaitFor([&] {
    TDBTreeModel& model = *view.Model();
    const QModelIndex tables = model.index(0, 0, model.index(0, 0));
    if (model.canFetchMore(tables)) model.fetchMore(tables);
    for (int row = 0; row < model.rowCount(tables); ++row) {
      if (model.NameOf(model.index(row, 0, tables)) == "made") return true;
    }
    return false;
  })) << "the tree is read again";
  view.StopReads();
}

}  // namespace
}  // namespace quarrow::ui
