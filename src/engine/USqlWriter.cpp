/*
 * Writes one SQL statement per row into a file: BeforeWork builds the statement text once through
 * the owned TSqlCreator, each BeginRecord copies it, and SetValue and SetNull replace one column's
 * parameter at a time in that copy before Write emits it.
 */
#include "engine/USqlWriter.h"

#include "platform/TextUtil.h"

namespace quarrow {

TSqlWriter::TSqlWriter() : creator_(std::make_unique<TSqlCreator>()) {}

void TSqlWriter::SetTableStruct(TTableStruct* structure) {
  struct_ = structure;
  creator_->SetTableStruct(structure);
  // The creator always gets the structure, even null; output fields come only from a real one.
  if (structure) SetFieldsFromStruct(*structure);
}

void TSqlWriter::InitBySourceTableStruct(const TTableStruct& source) {
  TFlatFileWriter::InitBySourceTableStruct(source);
  // After the base has taken the source, the creator learns which source columns are numbers and
  // which deliver hex bytes.
  creator_->SetSourceFieldKinds(SourceFieldKinds);
  creator_->SetHexSourceColumns(source);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& samples) {
  // A destination with its fields described settles its own formats from the samples and only the
  // date marks are redone; otherwise the creator reads the samples.
  if (struct_ != nullptr && !struct_->AllFieldNames.empty()) {
    struct_->ReadSourceSample(samples);
    creator_->MarkDateColumnsFromFormats();
    return;
  }
  creator_->ReadSample(samples);
}

void TSqlWriter::BeforeWork() {
  if (struct_ == nullptr) throw std::runtime_error("TSqlWriter has no table structure");
  OutputFieldNames = struct_->FieldNames;
  OpenFile();
  // CreateWriteSql runs Prepare, so the template reflects the samples read so far; a Replace load
  // writes a DELETE of the whole table before any row.
  template_ = creator_->CreateWriteSql() + ";\r\n";
  if (LowerCase(struct_->LoadType) == "replace") WriteText(creator_->DeleteSql() + ";\r\n");
}

void TSqlWriter::SetValue(int column, std::string_view text) {
  current_ = creator_->SubstituteLiteral(current_, static_cast<size_t>(column), text);
}

void TSqlWriter::SetNull(int column) { current_ = creator_->SubstituteNull(current_, static_cast<size_t>(column)); }

}  // namespace quarrow
