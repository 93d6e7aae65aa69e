#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "app/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/UPasswordScrambler.h"
#include "db/USqliteDBLogonOption.h"
#include "platform/RegistryStore.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

// Vectors made with the openssl command line, independently of this code:
//   key text: printf '8\x000\x006' | openssl md5      -> c0725085effbdba66b81e76e2c9fd0ec
//   key:      first 8 characters "C0725085" as bytes  -> 4330373235303835
//   cipher:   printf 'secret12' | openssl enc -des-ecb -nopad -K 4330373235303835 -provider legacy
//               -provider default | xxd -p      (one command line)
//   (shorter blocks padded with NUL bytes to 8 before enciphering)
TEST(PasswordScrambler, MatchesIndependentVectors) {
  struct Case {
    const char* clear;
    const char* scrambled;
  } cases[] = {
      {"", ""},
      {"a", "20a3d385ddcd1d39"},
      {"secret12", "a8c8208a790361a8"},
      {"secret123", "a8c8208a790361a8879a7077877a02b1"},
      {"Quarrow-Test-1", "25e3ceea7cfb2d3d0f5cbe41ea66fe2a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptPassword(c.clear), c.scrambled) << c.clear;
    EXPECT_EQ(DecryptPassword(c.scrambled), c.clear) << c.clear;
  }
  EXPECT_EQ(DecryptPassword("A8C8208A790361A8"), "secret12") << "upper-case digits read too";
  EXPECT_EQ(DecryptPassword("a8c8208a790361a8f"), "secret12") << "a trailing odd digit is ignored";
}

TEST(PasswordScrambler, ErrorsAndPassPhrase) {
  try {
    DecryptPassword("zz11");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: not a Hex String");
  }
  try {
    EncryptPassword(std::string("ab\0", 3));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
  }
  SetPasswordPassPhrase("another phrase");
  EXPECT_NE(EncryptPassword("secret12"), "a8c8208a790361a8");
  EXPECT_EQ(DecryptPassword(EncryptPassword("secret12")), "secret12");
  SetPasswordPassPhrase("");
  EXPECT_EQ(EncryptPassword("secret12"), "a8c8208a790361a8");
}

TEST(LogonOption, RegistryEntriesRoundTripAndWindowsLogonsKeepNoSecrets) {
  TMsSqlDBLogonOption saved;
  saved.Server = "db.example";
  saved.Port = "1444";
  saved.Database = "sales";
  saved.Username = "loader";
  saved.Password = "secret12";
  saved.SavePassword = true;
  saved.Authentication = std::string(kSqlServerAuthentication);
  saved.SaveToRegistry("loader@db.example:1444:sales");
  std::string stored;
  ASSERT_TRUE(RegistryStore().TryRead("Software\\Norvale\\SqlServerList\\loader@db.example:1444:sales", "Password", stored));
  EXPECT_EQ(stored, "a8c8208a790361a8");
  TMsSqlDBLogonOption loaded;
  loaded.LoadFromRegistry("loader@db.example:1444:sales");
  EXPECT_EQ(loaded.Password, "secret12");
  EXPECT_EQ(loaded.Username, "loader");
  EXPECT_EQ(loaded.Port, "1444");
  EXPECT_TRUE(loaded.SavePassword);

  saved.Authentication = std::string(kWindowsAuthentication);
  saved.SaveToRegistry("win");
  TMsSqlDBLogonOption windows;
  windows.LoadFromRegistry("win");
  EXPECT_EQ(windows.Username, "");
  EXPECT_EQ(windows.Password, "");
  EXPECT_FALSE(windows.SavePassword);

  saved.Authentication = std::string(kSqlServerAuthentication);
  saved.SavePassword = false;
  saved.SaveToRegistry("nosave");
  TMsSqlDBLogonOption noSave;
  noSave.LoadFromRegistry("nosave");
  EXPECT_EQ(noSave.Password, "") << "a password the user did not save stays out of the registry";
}

TEST(LogonOption, EntryNamesWithBackslashesAndTheLastEntry) {
  TSqliteDBLogonOption option;
  option.Database = "C:\\data\\a.db";
  option.SaveToRegistry("C:\\data\\a.db");
  EXPECT_TRUE(RegistryStore().KeyExists("Software\\Norvale\\SqliteList\\C://data//a.db"));
  RegistryStore().Write("Software\\Norvale\\SqliteList\\D:_$slash$_b.db", "Database", "x");
  RegistryStore().Write("Software\\Norvale\\SqliteList\\LastTime", "x", "1");
  EXPECT_EQ(option.GetRecentEntries(), (std::vector<std::string>{"C:\\data\\a.db", "D:\\b.db"}));
  option.WriteLastEntry("C:\\data\\a.db", "Source");
  EXPECT_EQ(option.ReadLastEntry("Source"), "C:\\data\\a.db");
  EXPECT_EQ(option.ReadLastEntry("Dest"), "");
}

TEST(LogonOption, SessionSectionsRoundTripAndAlwaysCarryTheScrambledPassword) {
  test::TempDir dir;
  std::string file = dir.File("s.uld");
  TMsSqlDBLogonOption saved;
  saved.Server = "127.0.0.1";
  saved.Database = "target";
  saved.Username = "sa";
  saved.Password = "secret123";
  saved.SavePassword = false;
  saved.Authentication = std::string(kSqlServerAuthentication);
  saved.SaveToIni(file, "TargetDB");
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("TargetDB", "Password", ""), "a8c8208a790361a8879a7077877a02b1");
  EXPECT_EQ(ini.ReadString("TargetDB", "DBType", ""), "SQL Server");
  TMsSqlDBLogonOption loaded;
  loaded.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(loaded.Password, "secret123");
  EXPECT_EQ(loaded.Server, "127.0.0.1");
  EXPECT_EQ(loaded.Port, "1433");
  EXPECT_EQ(loaded.Authentication, kSqlServerAuthentication);

  TSqliteDBLogonOption sqlite;
  sqlite.Database = "/data/a.db";
  sqlite.UseUnicode = "True";
  sqlite.SaveToIni(file, "SourceDB");
  TSqliteDBLogonOption sqliteLoaded;
  sqliteLoaded.LoadFromIni(file, "SourceDB");
  EXPECT_EQ(sqliteLoaded.Database, "/data/a.db");
  EXPECT_EQ(sqliteLoaded.UseUnicode, "True");
  EXPECT_EQ(sqliteLoaded.Password, "");
}

TEST(LogonOption, CommandLineKeys) {
  struct Case {
    TCmdParams params;
    std::string authentication;
    bool sqlServerLogon;
  } cases[] = {
      {{{"mssql_auth", "Server"}}, "server", true},
      {{{"mssql_auth", "SQL Server Authentication"}}, "sql server authentication", false},
      {{{"auth", "SQL Server Authentication"}}, "SQL Server Authentication", true},
      {{{"mssql_auth", ""}, {"auth", "windows"}}, "windows", false},
  };
  for (const auto& c : cases) {
    TMsSqlDBLogonOption option;
    option.LoadFromParams(c.params);
    EXPECT_EQ(option.Authentication, c.authentication);
    EXPECT_EQ(option.UsesSqlServerAuthentication(), c.sqlServerLogon) << c.authentication;
  }
  TSqliteDBLogonOption sqlite;
  sqlite.LoadFromParams({{"DATABASE", " /tmp/x.db "}, {"sqlite_unicode", "TRUE"}});
  EXPECT_EQ(sqlite.Database, "/tmp/x.db");
  EXPECT_EQ(sqlite.UseUnicode, "true");
  TMsSqlDBLogonOption both;
  both.LoadFromParams({{"database", "shared"}, {"mssql_server", "h"}});
  EXPECT_EQ(both.Database, "shared") << "a plain key serves both sides";
}

TEST(LogonOption, ConnectionTransferDescriptionsAndValidation) {
  TMsSqlDBLogonOption option;
  option.Server = "127.0.0.1";
  option.Port = "x";
  option.Authentication = std::string(kWindowsAuthentication);
  option.Username = "ignored";
  option.Password = "ignored";
  TUniConnection connection;
  option.WriteToConnection(connection);
  EXPECT_EQ(connection.Port, 1433);
  EXPECT_EQ(connection.Username, "");
  EXPECT_EQ(connection.Password, "");
  EXPECT_EQ(OptionValue(connection.SpecificOptions, "Authentication"), "auWindows");
  EXPECT_EQ(option.GetConnectionDescription(connection), "127.0.0.1:1433");
  EXPECT_FALSE(option.Validate());
  EXPECT_EQ(option.ErrorMessage, "Please choose Database.");
  TSqliteDBLogonOption sqlite;
  EXPECT_FALSE(sqlite.Validate());
  EXPECT_EQ(sqlite.ErrorMessage, "Please choose Sqlite file.");
  sqlite.Database = "/no/such/file.db";
  EXPECT_FALSE(sqlite.Validate());
  EXPECT_EQ(sqlite.ErrorMessage, "File /no/such/file.db not exists.");
  EXPECT_EQ(sqlite.GetLogText(), "DBType: Sqlite, UseSSH: 0, UseUnicode: False");
  sqlite.Database = "/tmp/it's $HOME; `x`.db";
  EXPECT_EQ(sqlite.GetCmdLineParams(),
            " 'sqlite_database=/tmp/it'\\''s $HOME; `x`.db' 'sqlite_password=' 'sqlite_unicode=False'");
}

class LogonTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProgramClasses(); }
};

TEST_F(LogonTest, FromSessionSectionsAndFromCommandLineKeys) {
  test::TdsTestServer server;
  test::TempDir dir;
  std::string file = dir.File("s.uld");
  TMsSqlDBLogonOption target;
  target.Server = "127.0.0.1";
  target.Port = std::to_string(server.Port());
  target.Database = "master";
  target.Username = "sa";
  target.Password = test::TdsTestServer::kPassword;
  target.Authentication = std::string(kSqlServerAuthentication);
  target.SaveToIni(file, "TargetDB");
  TDBLogon logon("MsSql");
  EXPECT_TRUE(logon.LogonFromIni(file, "TargetDB"));
  EXPECT_TRUE(logon.IsConnected());
  EXPECT_EQ(logon.GetConnectionDescription(), "sa@127.0.0.1:" + std::to_string(server.Port()) + ":master");
  EXPECT_TRUE(logon.CheckConnection());
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_TRUE(logon.CheckConnection()) << "a lost connection is opened again";

  TDBLogon cmd("MsSql");
  try {
    cmd.LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                      {"mssql_database", "master"}, {"mssql_username", "sa"}, {"mssql_password", "bad"},
                      {"mssql_auth", "server"}});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can not via cmd login database master. ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Login failed for user 'sa'."), std::string::npos) << e.what();
  }
}

TEST_F(LogonTest, MissingSqliteFileNamesThePath) {
  test::TempDir dir;
  std::string file = dir.File("s.uld");
  TSqliteDBLogonOption source;
  source.Database = dir.File("missing.db");
  source.SaveToIni(file, "SourceDB");
  TDBLogon logon("Sqlite");
  try {
    logon.LogonFromIni(file, "SourceDB");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can not via ini login database " + dir.File("missing.db") + ". ", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(OptionValue(logon.Connection().SpecificOptions, "Direct"), "True");
}

}  // namespace
}  // namespace quarrow
