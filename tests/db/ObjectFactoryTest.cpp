#include <gtest/gtest.h>

#include "base/URttiUtil.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/USqliteDBDictionary.h"
#include "db/USqliteDBHelper.h"
#include "db/USqliteDBLogonOption.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBReadSettings.h"
#include "support/LoadSettingsGuard.h"
#include "tables/UTableCreator.h"

namespace quarrow {

// Per-kind classes of a made-up kind "Test", registered the way each kind registers its own.
class TTestDBHelper : public TSqliteDBHelper {};
class TTestDBDictionary : public TSqliteDBDictionary {};
class TTestTableCreator : public TObject {};  // wrong base on purpose
class TTestLogonForm : public TDBLogonForm {
 public:
  using TDBLogonForm::TDBLogonForm;
};
class TTestWriter : public TUniDBWriter {};
class TTestDateFormatParser : public TDateFormatParser {};
class TPlainWriter : public TDBWriter {};
class TTestUniProvider : public TUniProvider {
 public:
  using TUniProvider::TUniProvider;
};
class TTestDBLogonOption : public TSqliteDBLogonOption {};

namespace {

TEST(KindNames, TextFormsConvert) {
  struct Case {
    const char* input;
    const char* normalized;
    const char* provider;
    const char* expanded;
  } cases[] = {
      {"Microsoft SQL Server", "MsSql", "Microsoft SQL Server", "Microsoft SQL Server"},
      {"SQL Server", "MsSql", "SQL Server", "SQL Server"},
      {"MsSql", "MsSql", "SQL Server", "MsSql"},
      {"PostgreSQL", "Postgres", "PostgreSQL", "PostgreSQL"},
      {"MySQL", "Mysql", "MySQL", "MySQL"},
      {"SQLite", "Sqlite", "SQLite", "SQLite"},
      {"Sqlite", "Sqlite", "SQLite", "Sqlite"},
      {"Oracle", "Oracle", "Oracle", "Oracle"},
      {"Sql", "Sql", "Sql", "MsSql"},
      {"My", "My", "My", "Mysql"},
      {"PG", "PG", "PG", "Postgres"},
      {"Mdb", "Mdb", "Mdb", "Access"},
      {"Ora", "Ora", "Ora", "Oracle"},
      {"Visual DBF", "DBF", "Visual DBF", "Visual DBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeDBType(c.input), c.normalized) << c.input;
    EXPECT_EQ(DBTypeToProviderName(c.input), c.provider) << c.input;
    EXPECT_EQ(ExpandShortDBType(c.input), c.expanded) << c.input;
  }
}

TEST(KindNames, ClassNamesAreComposedFromTheNormalizedKind) {
  EXPECT_EQ(GetDBClassName("SQL Server", "DBDictionary"), "UMsSqlDBDictionary.TMsSqlDBDictionary");
  EXPECT_EQ(GetDBClassName("Sqlite", "TableCreator"), "USqliteTableCreator.TSqliteTableCreator");
  EXPECT_EQ(GetDBClassName("MsSql", "Writer"), "UMsSqlWriter.TMsSqlWriter");
  EXPECT_EQ(DBTypeToProviderClassWord("MsSql"), "SQLServer");
  EXPECT_EQ(DBTypeToProviderClassWord("SQLite"), "SQLite");
}

class ObjectFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRttiUtil::RegisterType<TTestDBHelper>();
    TRttiUtil::RegisterType<TTestDBDictionary>();
    TRttiUtil::RegisterType<TTestTableCreator>();
    TRttiUtil::RegisterType<TTestLogonForm>();
    TRttiUtil::RegisterType<TTestWriter>();
    TRttiUtil::RegisterType<TTestDateFormatParser>();
  }
};

TEST_F(ObjectFactoryTest, CreatesPerKindClassesByComposedName) {
  EXPECT_EQ(TDBObjectFactory::CreateDBHelper("Test")->ClassName(), "TTestDBHelper");
  EXPECT_EQ(TDBObjectFactory::CreateLogonForm("Test")->ClassName(), "TTestLogonForm");
  EXPECT_EQ(TDBConvertObjectFactory::CreateDateFormatParser("Test")->ClassName(), "TTestDateFormatParser");
}

TEST_F(ObjectFactoryTest, WrongBaseClassAndMissingClassRaiseTheirTexts) {
  struct Case {
    std::function<void()> create;
    std::string message;
  } cases[] = {
      {[] { NewTableCreator("Test"); },
       "Cast Error: TObject to TTableCreator, Real type: TTestTableCreator"},
      {[] { TDBObjectFactory::CreateLogonOption("Test"); },
       "Can not find class type: UTestDBLogonOption.TTestDBLogonOption"},
      {[] { TDBObjectFactory::CreateDBHelper("Oracle"); }, "Can not find class type: UOracleDBHelper.TOracleDBHelper"},
  };
  for (const auto& c : cases) {
    try {
      c.create();
      ADD_FAILURE() << "expected: " << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST_F(ObjectFactoryTest, DBObjectFactoryOwnsLogonDictionaryAndExecutorOnOneConnection) {
  TRttiUtil::RegisterType<TTestUniProvider>("TestUniProvider.TTestUniProvider");
  TRttiUtil::RegisterType<TTestDBLogonOption>();
  TDBObjectFactory factory("Test");
  EXPECT_EQ(factory.GetDBType(), "Test");
  EXPECT_EQ(factory.GetDictionary().ClassName(), "TTestDBDictionary");
  EXPECT_EQ(factory.GetDictionary().Connection(), &factory.GetConnection());
  EXPECT_EQ(factory.GetSqlExecutor().Connection(), &factory.GetConnection());
  EXPECT_FALSE(factory.GetConnection().LoginPrompt);
}

TEST_F(ObjectFactoryTest, ConnectionGetsTheProviderNameOfItsKind) {
  EXPECT_EQ(TDBObjectFactory::CreateConnection("MsSql")->ProviderName, "SQL Server");
  EXPECT_EQ(TDBObjectFactory::CreateConnection("sqlite")->ProviderName, "SQLite");
}

TEST_F(ObjectFactoryTest, ConvertFactoryBuildsReadersAndWritersForItsConnection) {
  auto connection = TDBObjectFactory::CreateConnection("Test");
  TDBConvertObjectFactory factory;
  factory.SetConnection(connection.get());
  EXPECT_EQ(factory.GetDBKind(), "Test");
  auto writer = factory.CreateWriter(TLoadSettings{});
  EXPECT_EQ(writer->ClassName(), "TTestWriter");
  EXPECT_EQ(writer->Connection, connection.get());

  struct Case {
    int readBuffer;
    int fetchRows;
  } cases[] = {{50, 50}, {0, 50}, {70000, 50}, {1, 1}, {65535, 65535}, {500, 500}};
  test::LoadSettingsGuard settingsGuard;
  for (const auto& c : cases) {
    TDBReadSettings::Instance().ReadBuffer = c.readBuffer;
    auto reader = factory.CreateReader(test::CurrentLoadSettings());
    EXPECT_EQ(reader->ClassName(), "TUniDBReader");
    EXPECT_EQ(reader->Query().Connection, connection.get());
    EXPECT_EQ(reader->GetFetchRows(), c.fetchRows) << c.readBuffer;
  }
}

TEST_F(ObjectFactoryTest, WriterMustBeADataAccessWriter) {
  TRttiUtil::RegisterType<TPlainWriter>("UPlainWriter.TPlainWriter");
  auto connection = TDBObjectFactory::CreateConnection("Plain");
  TDBConvertObjectFactory factory;
  factory.SetConnection(connection.get());
  try {
    factory.CreateWriter(TLoadSettings{});
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cast Error: TDBWriter to TUniDBWriter, Real type: TPlainWriter");
  }
}

}  // namespace
}  // namespace quarrow
