/*
 * Resolves per-user folders from the XDG environment variables, falling back to folders under the
 * home folder. The home folder comes from HOME, then the password database, then "/tmp". An XDG
 * variable counts only when it holds an absolute path. StateFolder, DataFolder and AppDataFolder
 * create what is missing with mode 0700 and answer with a trailing "/". The documents folder comes
 * from user-dirs.dirs, then ~/Documents, then the home folder.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string HomeFolder() {
  // An empty HOME is treated like an unset one.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/tmp";
}

std::string ConfigHomeFolder() {
  // A relative value is ignored, as the XDG base directory rules require an absolute path.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return config;
  }
  return HomeFolder() + "/.config";
}

std::string StateHomeFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') return state;
  return HomeFolder() + "/.local/state";
}

namespace {

// `base` + "/" + path + "/", each missing folder on the way created with mode 0700 (~/.local may
// be missing as well on a fresh account).
std::string FolderUnder(const std::string& base, std::string_view path) {
  std::string folder = base;
  // Creates every missing ancestor of `base` by cutting at each "/" after the first character:
  // "/home/u/.local/state" tests "/home", "/home/u" and "/home/u/.local", then the base itself.
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1)) {
    if (!DirectoryExists(folder.substr(0, at))) CreateFolder(folder.substr(0, at), 0700);
  }
  if (!DirectoryExists(folder)) CreateFolder(folder, 0700);
  // Each part of `path` becomes one more level: "quarrow/logs" gives base/quarrow, then
  // base/quarrow/logs.
  for (const std::string& part : SplitString(std::string(path), "/")) {
    folder += "/" + part;
    if (!DirectoryExists(folder)) CreateFolder(folder, 0700);
  }
  return folder + "/";
}

}  // namespace

std::string StateFolder(std::string_view path) { return FolderUnder(StateHomeFolder(), path); }

std::string DataHomeFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return data;
  return HomeFolder() + "/.local/share";
}

std::string DataFolder(std::string_view path) { return FolderUnder(DataHomeFolder(), path); }

std::string AppDataFolder(std::string_view name) {
  std::string base = ConfigHomeFolder();
  // The roaming folder always exists on Windows; a fresh Linux account may lack ~/.config.
  if (!DirectoryExists(base)) CreateFolder(base, 0700);
  std::string folder = base + "/" + std::string(name);
  if (!DirectoryExists(folder)) CreateFolder(folder, 0700);
  return folder + "/";
}

namespace {

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs (shell syntax, only $HOME expands).
std::string DocumentsFromUserDirs(const std::string& home) {
  auto bytes = TryReadFileBytes(ConfigHomeFolder() + "/user-dirs.dirs");
  if (!bytes) return {};
  for (const auto& rawLine : SplitLines(*bytes)) {
    std::string_view line = TrimView(rawLine);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    // Compared after trimming, so a commented line such as "#XDG_DOCUMENTS_DIR=" does not match.
    if (line.substr(0, kKey.size()) != kKey) continue;
    std::string_view value = line.substr(kKey.size());
    // Quotes are removed only when both ends hold one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string path(value);
    // "$HOME/Docs" with home "/home/u" becomes "/home/u/Docs".
    if (path.rfind("$HOME", 0) == 0) path = home + path.substr(5);
    // A value that is not absolute is skipped and later lines are searched; trailing slashes go,
    // but a lone "/" stays.
    if (!path.empty() && path[0] == '/') {
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      return path;
    }
  }
  return {};
}

}  // namespace

std::string MyDocumentsFolder() {
  std::string home = HomeFolder();
  try {
    std::string fromUserDirs = DocumentsFromUserDirs(home);
    // The configured folder is used only when it exists; otherwise the fallbacks apply.
    if (!fromUserDirs.empty() && DirectoryExists(fromUserDirs)) return fromUserDirs;
  } catch (const std::exception&) {
    // An unreadable user-dirs.dirs falls back like a missing one.
  }
  if (DirectoryExists(home + "/Documents")) return home + "/Documents";
  return home;
}

}  // namespace quarrow
