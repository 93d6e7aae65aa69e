#pragma once
// A database connection of the data-access layer: which provider, where, who, and the
// provider-specific options. Opening it goes through the provider of its kind.
#include <string>
#include <vector>

#include "app/UObject.h"

namespace quarrow {

class TUniConnection : public TObject {
 public:
  std::string ProviderName;
  bool LoginPrompt = false;
  std::string Server;
  int Port = 0;
  std::string Database;
  std::string Username;
  std::string Password;
  // Provider options as "name=value" entries.
  std::vector<std::string> SpecificOptions;

  bool Connected() const { return connected_; }
  // The server's full version text while connected ("" before the provider reports one).
  virtual std::string ServerVersionText() const { return {}; }

 protected:
  bool connected_ = false;
};

}  // namespace quarrow
