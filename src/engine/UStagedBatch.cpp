#include "engine/UStagedBatch.h"

#include "db/DatabaseError.h"

namespace quarrow {

int ServerErrorNumber(const std::exception& error) {
  const auto* database = dynamic_cast<const EDatabaseError*>(&error);
  return database != nullptr ? database->Number() : 0;
}

void TStagedBatch::Refuse(const std::exception& error) {
  refusal = error.what();
  refusalNumber = ServerErrorNumber(error);
}

void TStagedBatch::Clear() {
  count = 0;
  bytes = 0;
  wholeKeys.clear();
  textKeys.clear();
  nullKey = false;
  repeatedKey = false;
  refusal.clear();
  refusalNumber = 0;
  applyFailed = false;
  viaStaging = false;
}

}  // namespace quarrow
