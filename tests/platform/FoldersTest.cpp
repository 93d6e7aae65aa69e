#include "platform/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

TEST(Folders, AppDataFolderIsCreatedPrivateWithTrailingSeparator) {
  std::string folder = AppDataFolder("Data Copy");
  EXPECT_EQ(folder, ConfigHomeFolder() + "/Data Copy/");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(AppDataFolder("Data Copy"), folder);  // existing folder: same answer, no error
}

TEST(Folders, AppDataFolderThatCannotBeCreatedNamesTheFolder) {
  ::mkdir(ConfigHomeFolder().c_str(), 0700);
  test::WriteBytes(ConfigHomeFolder() + "/blocker", "a file where the folder should go");
  try {
    AppDataFolder("blocker");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create \"" + ConfigHomeFolder() + "/blocker\"");
  }
}

TEST(Folders, DocumentsFolderFollowsUserDirsThenDocumentsThenHome) {
  std::string home = HomeFolder();
  EXPECT_EQ(MyDocumentsFolder(), home);
  ::mkdir((home + "/Documents").c_str(), 0700);
  EXPECT_EQ(MyDocumentsFolder(), home + "/Documents");
  ::mkdir((home + "/Dokumente").c_str(), 0700);
  ::mkdir(ConfigHomeFolder().c_str(), 0700);
  test::WriteBytes(ConfigHomeFolder() + "/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n");
  EXPECT_EQ(MyDocumentsFolder(), home + "/Dokumente");
}

}  // namespace
}  // namespace quarrow
