#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

constexpr const char* kKey = "Software\\Norvale\\Quarrow";

TEST(RegistryStore, ReadOfAMissingValueCreatesItEmpty) {
  RegistryStore store;
  std::string value;
  EXPECT_FALSE(store.TryRead(kKey, "NotShowLaunch", value));
  EXPECT_EQ(ReadRegString(kKey, "NotShowLaunch"), "");
  EXPECT_TRUE(store.TryRead(kKey, "NotShowLaunch", value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(store.FilePath(), ConfigHomeFolder() + "/Norvale/registry.ini");
  EXPECT_EQ(test::ReadBytes(store.FilePath()), "[Software\\Norvale\\Quarrow]\nNotShowLaunch=\n");
}

TEST(RegistryStore, FileIsPrivateToTheUser) {
  WriteRegString(kKey, "A", "1");
  struct stat st {};
  ASSERT_EQ(::stat(RegistryStore().FilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStore, ValuesRoundTripWhateverTheyHold) {
  const std::string values[] = {"", "plain", "  padded  ", "\"quoted\"", "'single'", "line\nbreak\r\nx",
                                "back\\slash \\n not a break", "=equals=", "\xE6\x95\xB0 \xF0\x9F\x98\x80"};
  int i = 0;
  for (const auto& value : values) {
    std::string name = "v" + std::to_string(i++);
    WriteRegString(kKey, name, value);
    EXPECT_EQ(ReadRegString(kKey, name), value) << name;
  }
}

TEST(RegistryStore, KeysAndValueNamesIgnoreCaseAndListSubKeys) {
  RegistryStore store;
  store.Write("Software\\Norvale\\SqliteList\\first", "Database", "/a.db");
  store.Write("Software\\Norvale\\SqliteList\\Second", "Database", "/b.db");
  store.Write("Software\\Norvale\\SqliteList\\Second\\Deeper", "x", "1");
  EXPECT_EQ(ReadRegString("software\\norvale\\sqlitelist\\FIRST", "database"), "/a.db");
  EXPECT_EQ(store.SubKeyNames("Software\\Norvale\\SqliteList"), (std::vector<std::string>{"first", "Second"}));
  store.DeleteKey("Software\\Norvale\\SqliteList\\Second");
  EXPECT_EQ(store.SubKeyNames("Software\\Norvale\\SqliteList"), (std::vector<std::string>{"first"}));
  EXPECT_FALSE(store.KeyExists("Software\\Norvale\\SqliteList\\Second\\Deeper"));
}

TEST(RegistryStore, KeyPathsMayHoldClosingBrackets) {
  RegistryStore store;
  const std::string names[] = {"/data/shop]2024.db", "/data/[old]]", "/data/shop"};
  for (const auto& name : names) {
    store.Write("Software\\Norvale\\SqliteList\\" + name, "Database", name);
    store.Write("Software\\Norvale\\SqliteList\\" + name, "UseSSH", "0");
  }
  EXPECT_EQ(store.SubKeyNames("Software\\Norvale\\SqliteList"), (std::vector<std::string>(std::begin(names), std::end(names))));
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(store.ValueNames("Software\\Norvale\\SqliteList\\" + name), (std::vector<std::string>{"Database", "UseSSH"}));
    EXPECT_EQ(store.Read("Software\\Norvale\\SqliteList\\" + name, "Database"), name);
  }
}

// Before key paths with "]" were read back, every write to such a key added one more section of
// that name; those files read as one key holding the latest value of each name.
TEST(RegistryStore, EarlierFilesWithRepeatedSectionsReadAsOneKey) {
  RegistryStore store;
  ::mkdir(ConfigHomeFolder().c_str(), 0700);
  ::mkdir((ConfigHomeFolder() + "/Norvale").c_str(), 0700);
  test::WriteBytes(store.FilePath(),
                   "[Software\\Norvale\\Quarrow]\nNotShowLaunch=-1\n"
                   "[Software\\Norvale\\SqliteList\\/data/shop]2024.db]\nSave Password=0\n"
                   "[Software\\Norvale\\SqliteList\\/data/shop]2024.db]\nDatabase=/data/shop]2024.db\n"
                   "[Software\\Norvale\\SqliteList\\/data/shop]2024.db]\nSave Password=1\n");
  const std::string key = "Software\\Norvale\\SqliteList\\/data/shop]2024.db";
  EXPECT_EQ(store.SubKeyNames("Software\\Norvale\\SqliteList"), (std::vector<std::string>{"/data/shop]2024.db"}));
  EXPECT_EQ(store.Read(key, "Database"), "/data/shop]2024.db");
  EXPECT_EQ(store.Read(key, "Save Password"), "1");
  EXPECT_EQ(store.Read("Software\\Norvale\\Quarrow", "NotShowLaunch"), "-1");
  store.Write(key, "Password", "");
  EXPECT_EQ(test::ReadBytes(store.FilePath()),
            "[Software\\Norvale\\Quarrow]\nNotShowLaunch=-1\n"
            "[Software\\Norvale\\SqliteList\\/data/shop]2024.db]\nSave Password=1\nDatabase=/data/shop]2024.db\n"
            "Password=\n");
}

TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 150;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      RegistryStore store;
      for (int i = 0; i < kWrites; ++i) {
        store.Write(kKey, "p" + std::to_string(child) + "_" + std::to_string(i), std::to_string(i * 7));
      }
      ::_exit(0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryStore store;
  EXPECT_EQ(store.ValueNames(kKey).size(), 2u * kWrites);
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kWrites; ++i) {
      std::string value;
      ASSERT_TRUE(store.TryRead(kKey, "p" + std::to_string(child) + "_" + std::to_string(i), value));
      EXPECT_EQ(value, std::to_string(i * 7));
    }
  }
}

TEST(RegistryStore, StoreThatCannotBeOpenedIsSkippedSilently) {
  ::mkdir(ConfigHomeFolder().c_str(), 0700);
  test::WriteBytes(ConfigHomeFolder() + "/Norvale", "a file where the store's folder should be");
  EXPECT_THROW(RegistryStore().Write(kKey, "A", "1"), std::runtime_error);
  EXPECT_NO_THROW(WriteRegString(kKey, "A", "1"));
  EXPECT_EQ(ReadRegString(kKey, "A"), "");
}

}  // namespace
}  // namespace quarrow
