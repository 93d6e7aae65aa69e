#include "platform/FileSystem.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "base/UMyIniFile.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Another user who can write into the folder plants symbolic links where the temporary file of an
// atomic write would go; the write must neither follow them nor leave anything behind.
TEST(AtomicWrite, TemporaryFilesNeverFollowAPlantedLink) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"plain file", "plain.txt", [](const std::string& path) { WriteFileAtomically(path, "new content\n"); }},
      {"INI file", "session.uld", [](const std::string& path) { TMyIniFile(path).WriteString("Load", "A", "1"); }},
      {"registry store", "registry.ini",
       [](const std::string& path) { RegistryStore(path).Write("Software\\Norvale\\Quarrow", "A", "1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::string victim = dir.File("victim");
    test::WriteBytes(victim, "precious");
    std::string path = dir.File(c.file);
    for (const std::string& planted : {path + ".tmp" + std::to_string(::getpid()), path + ".tmp"}) {
      ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    }
    std::vector<std::string> before = FolderEntries(dir.Path());

    c.write(path);

    EXPECT_EQ(test::ReadBytes(victim), "precious");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the file itself is replaced, not a link";
    std::vector<std::string> after = FolderEntries(dir.Path());
    after.erase(std::remove(after.begin(), after.end(), std::string(c.file)), after.end());
    after.erase(std::remove(after.begin(), after.end(), std::string(c.file) + ".lock"), after.end());
    EXPECT_EQ(after, before) << "no temporary file is left behind";
  }
}

// A link planted where the lock file of a shared store goes must not make the store create or
// open a file elsewhere: the write is refused instead.
TEST(AtomicWrite, ALinkPlantedAsTheLockFileIsNotFollowed) {
  test::TempDir dir;
  const std::string elsewhere = dir.File("created-elsewhere");
  const std::string path = dir.File("registry.ini");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (path + ".lock").c_str()), 0);
  EXPECT_THROW(RegistryStore(path).Write("Software\\Norvale\\Quarrow", "A", "1"), std::runtime_error);
  struct stat st {};
  EXPECT_NE(::lstat(elsewhere.c_str(), &st), 0) << "a file was created through the planted link";
}

TEST(AtomicWrite, KeepsTheModeOfTheFileItReplaces) {
  test::TempDir dir;
  std::string path = dir.File("private.uld");
  test::WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteFileAtomically(path, "new");
  std::string fresh = dir.File("fresh.sh");
  WriteFileAtomically(fresh, "#!/bin/sh\n", 0755);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test::ReadBytes(path), "new");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace quarrow
