#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/UClassRegistrations.h"
#include "base/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/UPasswordScrambler.h"
#include "db/USqliteDBLogonOption.h"
#include "platform/RegistryStore.h"
#include "support/ScopedEnvironment.h"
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

// Passwords whose characters all lie in U+0000..U+00FF keep the format earlier versions and the
// Windows program read; any other password is stored as its UTF-8 bytes behind a marker that no
// value of the old format carries (it is not hexadecimal, so older readers refuse it).
//   printf '\xe2\x82\xacuro-Pw1\0\0\0\0\0\0' | openssl enc -des-ecb -nopad -K 4330373235303835 ...
//   printf 'Gr\xf6\xdfe\xff\0\0' | openssl enc -des-ecb -nopad -K 4330373235303835 ...
TEST(PasswordScrambler, AnyUnicodePasswordRoundTrips) {
  struct Case {
    const char* clear;
    const char* scrambled;  // null: only the round trip is checked
  } cases[] = {
      {"Gr\xC3\xB6\xC3\x9F" "e\xC3\xBF", "a5904f36dd79935a"},
      {"\xE2\x82\xACuro-Pw1", "utf8:35584da944aff7136061520c1fb3c19a"},
      {"\xE5\xAF\x86\xE7\xA0\x81", nullptr},
      {"pw-\xF0\x9F\x94\x91-\xC4\x80", nullptr},
      {"\xC4\x80", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clear);
    std::string scrambled = EncryptPassword(c.clear);
    if (c.scrambled != nullptr) {
      EXPECT_EQ(scrambled, c.scrambled);
    }
    EXPECT_EQ(DecryptPassword(scrambled), c.clear);
  }
  try {
    DecryptPassword("utf8:zz");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: not a Hex String");
  }
}

TEST(LogonOption, UnicodePasswordsSurviveBothStores) {
  test::TempDir dir;
  std::string file = dir.File("s.uld");
  const std::string password = "\xE2\x82\xACuro-Pw1";
  const std::string sshPassword = "\xE9\x8D\xB5-\xF0\x9F\x94\x91";
  TMsSqlDBLogonOption saved;
  saved.Server = "db";
  saved.Database = "sales";
  saved.Username = "loader";
  saved.Password = password;
  saved.SavePassword = true;
  saved.Authentication = std::string(kSqlServerAuthentication);
  saved.UseSSH = true;
  saved.SSHOption->SSHSavePassword = true;
  saved.SSHOption->SSHPassword = sshPassword;
  saved.SaveToRegistry("loader@db:sales");
  saved.SaveToIni(file, "TargetDB");
  TMsSqlDBLogonOption fromRegistry;
  fromRegistry.LoadFromRegistry("loader@db:sales");
  TMsSqlDBLogonOption fromSession;
  fromSession.LoadFromIni(file, "TargetDB");
  for (const TMsSqlDBLogonOption* loaded : {&fromRegistry, &fromSession}) {
    EXPECT_EQ(loaded->Password, password);
    EXPECT_EQ(loaded->SSHOption->SSHPassword, sshPassword);
  }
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

// For each field the prefixed key comes before the plain one; for each key the command line
// before its "_file" before its environment variable; an empty value counts as none.
TEST(LogonOption, PasswordsFromTheEnvironmentOrAPrivateFile) {
  test::TempDir dir;
  auto privateFile = [&](const std::string& name, const std::string& bytes) {
    std::string path = dir.File(name);
    test::WriteBytes(path, bytes);
    ::chmod(path.c_str(), 0600);
    return path;
  };
  const std::string msFile = privateFile("ms.pw", "from file\nsecond line\n");
  const std::string crlfFile = privateFile("crlf.pw", " blanks kept \r\nmore");
  const std::string sqliteFile = privateFile("lite.pw", "lite from file");
  const std::string emptyFile = privateFile("empty.pw", "");
  struct Case {
    const char* name;
    TCmdParams params;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string msPassword;
    std::string sqlitePassword;
  } cases[] = {
      {"environment", {}, {{"QUARROW_MSSQL_PASSWORD", "from env"}}, "from env", ""},
      {"file: its first line", {{"mssql_password_file", msFile}}, {}, "from file", ""},
      {"file with CR LF, blanks kept", {{"MSSQL_PASSWORD_FILE", crlfFile}}, {}, " blanks kept ", ""},
      {"an empty file counts as none", {{"mssql_password_file", emptyFile}}, {{"QUARROW_MSSQL_PASSWORD", "from env"}},
       "from env", ""},
      {"command line over file over environment",
       {{"mssql_password_file", msFile}, {"mssql_password", "from cmd"}},
       {{"QUARROW_MSSQL_PASSWORD", "from env"}},
       "from cmd",
       ""},
      {"file over environment", {{"mssql_password_file", msFile}}, {{"QUARROW_MSSQL_PASSWORD", "from env"}}, "from file", ""},
      {"each side its own",
       {{"sqlite_password_file", sqliteFile}},
       {{"QUARROW_MSSQL_PASSWORD", "ms env"}, {"QUARROW_SQLITE_PASSWORD", "lite env"}},
       "ms env",
       "lite from file"},
      {"the plain key serves both sides", {}, {{"QUARROW_PASSWORD", "shared"}}, "shared", "shared"},
      {"a prefixed key before the plain one",
       {{"password", "plain cmd"}},
       {{"QUARROW_MSSQL_PASSWORD", "ms env"}},
       "ms env",
       "plain cmd"},
      {"plain file", {{"password_file", sqliteFile}}, {}, "lite from file", "lite from file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnvironment environment(c.environment);
    TMsSqlDBLogonOption ms;
    ms.LoadFromParams(c.params);
    EXPECT_EQ(ms.Password, c.msPassword);
    TSqliteDBLogonOption lite;
    lite.LoadFromParams(c.params);
    EXPECT_EQ(lite.Password, c.sqlitePassword);
  }
}

TEST(LogonOption, PasswordFilesOthersCanReadAreRefused) {
  test::TempDir dir;
  std::string path = dir.File("shared.pw");
  test::WriteBytes(path, "secret");
  struct Case {
    const char* name;
    std::string file;
    unsigned mode;
    std::string message;
  } cases[] = {
      {"group", path, 0640,
       "mssql_password_file \"" + path + "\" can be read by other users; allow its owner only (chmod 600)"},
      {"others", path, 0604,
       "mssql_password_file \"" + path + "\" can be read by other users; allow its owner only (chmod 600)"},
      {"missing", dir.File("none.pw"), 0600,
       "mssql_password_file: Cannot open \"" + dir.File("none.pw") + "\": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(path.c_str(), c.mode);
    TMsSqlDBLogonOption option;
    try {
      option.LoadFromParams({{"mssql_password_file", c.file}});
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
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
