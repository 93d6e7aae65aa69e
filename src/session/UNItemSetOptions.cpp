#include "session/UNItemSetOptions.h"

#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "session/USessionKeys.h"

namespace quarrow {

TNItemSourceSetOptions::TNItemSourceSetOptions(std::string sourceType, std::string setType,
                                               std::unique_ptr<TSourceOptions> itemOptions,
                                               std::unique_ptr<TSourceSetChoiceOptions> choice)
    : SourceType(std::move(sourceType)),
      SetType(std::move(setType)),
      itemOptions_(std::move(itemOptions)),
      choice_(std::move(choice)) {
  itemOptions_->SetType = SetType;
}

void TNItemSourceSetOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  // The item writes "SourceSchema" and "ShowViews" after the choice, and the value written last
  // is the one the file keeps: make sure it is the choice's, not a schema the item had before.
  auto* schemaChoice = dynamic_cast<TSchemaChoiceOptions*>(choice_.get());
  auto* tableItem = dynamic_cast<TTableSourceOptions*>(itemOptions_.get());
  if (schemaChoice && tableItem) {
    tableItem->SchemaOptions.ShowViews = schemaChoice->SchemaOptions.ShowViews;
    tableItem->SetSchema(schemaChoice->SchemaOptions.SourceSchema);
  }
  choice_->SaveToIni(ini, section);
  itemOptions_->SaveToIni(ini, section);
}

void TNItemSourceSetOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  choice_->LoadFromIni(ini, section);
  bool readItemKeys = SetType == "SetTypeNTo1";
  if (!readItemKeys) {
    // A tables-to-tables file keeps per-item columns in its field maps; item keys there are
    // only read when the file has them at all.
    auto bytes = TryReadFileBytes(ini.FileName());
    readItemKeys = bytes && DecodeText(*bytes).text.find("MapColumns=") != std::string::npos;
  }
  if (readItemKeys) itemOptions_->LoadFromIni(ini, section);
  std::string first;
  try {
    first = choice_->FirstItem();
  } catch (const std::exception& error) {
    RaiseSessionKeyError(ini, "SelectedItems", std::string(error.what()) + ": no source table is selected");
  }
  itemOptions_->SetItemName(first);
  itemOptions_->Refresh();
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && choice_->Equals(*o->choice_) && itemOptions_->Equals(*o->itemOptions_);
}

void TNItemSourceSetOptions::SelectItem(int index, bool keepSelection) {
  choice_->ConfigureItem(*itemOptions_, index);
  if (!keepSelection && !itemOptions_->MapColumns) itemOptions_->ClearSelection();
  itemOptions_->Refresh();
}

TNItemDestSetOptions::TNItemDestSetOptions(std::string destType, std::unique_ptr<TTableDestOptions> itemOptions,
                                           std::unique_ptr<TSchemaContainOptions> contain)
    : DestType(std::move(destType)), itemOptions_(std::move(itemOptions)), contain_(std::move(contain)) {}

void TNItemDestSetOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  contain_->LoadFromIni(ini, section);
}

bool TNItemDestSetOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && contain_->Equals(*o->contain_);
}

}  // namespace quarrow
