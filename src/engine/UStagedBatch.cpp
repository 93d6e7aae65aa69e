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

namespace {

void ReleaseIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptValueCapacity) std::string().swap(buffer);
}

}  // namespace

void TStagedRow::ReleaseLargeBuffers() {
  for (TParamValue& value : values) ReleaseIfLarge(value.text);
  for (std::string& text : sourceText) ReleaseIfLarge(text);
  for (TDirectValue& value : direct) ReleaseIfLarge(value.chars);
}

void TStagedBatch::Clear() {
  // Only the slots of this batch can hold a large buffer: the others were released with the
  // batch that used them last.
  for (size_t k = 0; k < count && k < rows.size(); ++k) rows[k].ReleaseLargeBuffers();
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
