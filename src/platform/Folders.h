#pragma once
// Where per-user files live: the XDG configuration folder stands in for the roaming
// application-data folder, the XDG documents folder for the documents folder.
#include <string>
#include <string_view>

namespace quarrow {

// $XDG_CONFIG_HOME, else $HOME/.config; no trailing separator.
std::string ConfigHomeFolder();

// ConfigHomeFolder() + "/" + name + "/", created with mode 0700 when missing.
// Throws "Cannot create \"<folder>\"" when it cannot be created.
std::string AppDataFolder(std::string_view name);

// XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents when it exists, else $HOME; no trailing "/".
std::string MyDocumentsFolder();

std::string HomeFolder();

// $XDG_STATE_HOME, else $HOME/.local/state; no trailing separator.
std::string StateHomeFolder();

// StateHomeFolder() + "/" + path + "/", each missing folder created with mode 0700.
std::string StateFolder(std::string_view path);

// $XDG_DATA_HOME, else $HOME/.local/share; no trailing separator.
std::string DataHomeFolder();

// DataHomeFolder() + "/" + path + "/", each missing folder created with mode 0700.
std::string DataFolder(std::string_view path);

}  // namespace quarrow
