#include "engine/ULobFileOptions.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace quarrow {

std::string TLobFileOptions::GroupFolder(long long recordNumber) const {
  // A count below one would divide by zero; such a file holds every value in group 0.
  long long group = FolderFileCount > 0 ? recordNumber / FolderFileCount : 0;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.8lld", group);
  return FolderRoot + "/" + digits;
}

std::string TLobFileOptions::PrepareFolder(long long recordNumber) const {
  if (!DirectoryExists(FolderRoot)) CreateFolder(FolderRoot, 0755);
  std::string folder = GroupFolder(recordNumber);
  if (!DirectoryExists(folder)) CreateFolder(folder, 0755);
  return folder;
}

}  // namespace quarrow
