#pragma once
// Where a reader writes large values it unloads to files of their own instead of passing them on:
// one file per value, grouped in folders of FolderFileCount records under FolderRoot.
#include <string>

namespace quarrow {

struct TLobFileOptions {
  bool ToSeparateFile = false;
  std::string FolderRoot;
  int FolderFileCount = 1000;

  // The folder for the large values of record `recordNumber`: FolderRoot/<8-digit group>.
  std::string GroupFolder(long long recordNumber) const;
  // Creates FolderRoot and the group folder of the record when missing; returns the group folder.
  std::string PrepareFolder(long long recordNumber) const;
};

}  // namespace quarrow
