#include "engine/UDBWriter.h"

#include <stdexcept>

namespace quarrow {

void TDBWriter::SetTableStruct(TTableStruct* structure) {
  struct_ = structure;
  sqlCreator_->SetTableStruct(structure);
}

TTableStruct& TDBWriter::TableStruct() const {
  if (struct_ == nullptr) throw std::runtime_error(ClassName() + " has no table structure");
  return *struct_;
}

std::string TDBWriter::Desc() const {
  return struct_ == nullptr ? std::string("To Table: ") : "To Table: " + sqlCreator_->QualifiedTableName();
}

void TDBWriter::InitBySourceTableStruct(const TTableStruct& source) { sqlCreator_->SetHexSourceColumns(source); }

}  // namespace quarrow
