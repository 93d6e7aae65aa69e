#pragma once
#include <string>
#include <vector>

#include "app/UDBToDB.h"

namespace quarrow {

class TQuarrow : public TDBToDB {
 public:
  // Creates the singleton on first call (from the process arguments), then returns it.
  static TQuarrow& Instance(const std::string& argv0, std::vector<std::string> params);
  static TQuarrow& Instance();

 protected:
  using TDBToDB::TDBToDB;
};

// What happens before the entry runs: loggers and the debug memory log, the settings, and the
// class registrations. Safe to call more than once.
void InitializeProcess();

}  // namespace quarrow
