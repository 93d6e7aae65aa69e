// Destination options against the TDS test server as the target of a running application.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "app/UQuarrow.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/URunContext.h"
#include "session/UTableDestOptions.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

class DestPreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    TQuarrow& app = TQuarrow::Instance("quarrow", {"session=x.uld"});
    TUniConnection& target = app.DestDBFactory()->GetConnection();
    test::PointAtTestServer(target, server);
    target.Open();
    context = app.NewRunContext();
    TUniQuery create(&target);
    create.SQL = "create table dbo.people (id int not null primary key, name nvarchar(50), born datetime2)";
    create.ExecSQL();
  }
  void TearDown() override {
    context.reset();
    TApp::FreeInstance();
  }

  test::TdsTestServer server;
  std::unique_ptr<TRunContext> context;  // the application's databases
};

TEST_F(DestPreparationTest, BuildsTheDestinationStructureAndKeepsDateFormatsForDateFieldsOnly) {
  TTableDestOptions dest;
  dest.BindRunContext(context.get());
  EXPECT_EQ(dest.SchemaOptions.DestSchema, "dbo");
  dest.TableOptions.DestTable = "people";
  dest.TableOptions.LoadType = "Update";
  dest.TableOptions.UpdateKey = "id";
  dest.Refresh();
  const TDBTableStruct& structure = dest.TableStruct();
  EXPECT_EQ(structure.AllFieldNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_EQ(structure.LoadType, "Update");
  EXPECT_TRUE(dest.IsDateField("born"));

  // The field map page drops a date format for a field that takes none.
  dest.AddFieldChecked({"id", "yyyy-mm-dd", "NULL", false});
  dest.AddFieldChecked({"born", "yyyy-mm-dd", "NULL", false});
  EXPECT_EQ(dest.FieldDateFormat(0), "");
  EXPECT_EQ(dest.FieldDateFormat(1), "yyyy-mm-dd");
  EXPECT_EQ(dest.FieldListText(), "id;int;;NULL|born;datetime2;yyyy-mm-dd;NULL");

  dest.Refresh();
  EXPECT_EQ(dest.TableStruct().FieldNames, (std::vector<std::string>{"id", "born"}));
  EXPECT_EQ(dest.TableStruct().DateFormats.Value("born"), "yyyy-mm-dd");

  dest.ClearFields();
  dest.SelectAllFields();
  EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_EQ(dest.FieldDateFormat(2), "auto detect");
  EXPECT_EQ(dest.FieldDateFormat(1), "");
}

}  // namespace
}  // namespace quarrow
