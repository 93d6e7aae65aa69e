#include "session/USourceSetChoiceOptions.h"

#include "platform/TextUtil.h"
#include "session/UItemMapItem.h"
#include "session/USessionDatabases.h"
#include "session/USessionKeys.h"

namespace quarrow {

const TOptionKeys<TSourceItemsOptions>& TSourceItemsOptions::Keys() {
  using K = TOptionKeys<TSourceItemsOptions>;
  static const K keys{
      K::Field(
          "SelectedItems", K::Member(&TSourceItemsOptions::SelectedItems),
          [](const TSourceItemsOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            ini.WriteString(section, key, JoinQuotedCommaList(options.SelectedItems));
          },
          [](TSourceItemsOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            std::string text = ini.ReadRawString(section, key, "");
            if (text.empty()) text = ini.ReadRawString(section, "Tables", "");
            if (text.empty()) text = ini.ReadRawString(section, "Collections", "");
            if (!text.empty()) {
              options.SelectedItems = SplitQuotedCommaList(text);
              return;
            }
            options.SelectedItems.clear();
            std::string maps = ini.ReadString(section, "TableMaps", "");
            if (maps.empty()) return;
            for (const auto& item : ParseTableMaps(ini, "TableMaps", maps)) options.SelectedItems.push_back(item.SourceItem);
          }),
  };
  return keys;
}

void TSourceItemsOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TSourceItemsOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TSourceItemsOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

void TSchemaChoiceOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.SaveToIni(ini, section);
  ItemsOptions.SaveToIni(ini, section);
}

void TSchemaChoiceOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.LoadFromIni(ini, section);
  ItemsOptions.LoadFromIni(ini, section);
}

bool TSchemaChoiceOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && SchemaOptions.Equals(o->SchemaOptions) && ItemsOptions.Equals(o->ItemsOptions);
}

std::string TSchemaChoiceOptions::Describe() const {
  if (!SchemaOptions.SourceSchema.empty()) return SchemaOptions.SourceSchema;
  TDBDictionary* dictionary = SourceDictionary(RunContext());
  return dictionary ? dictionary->GetDatabaseName() : std::string();
}

std::string TSchemaChoiceOptions::FirstItem() const {
  if (ItemsOptions.SelectedItems.empty()) throw std::runtime_error("List index out of bounds (0)");
  return ItemsOptions.SelectedItems.front();
}

void TSchemaChoiceOptions::ConfigureItem(TSourceOptions& options, int index) {
  auto& table = dynamic_cast<TTableSourceOptions&>(options);
  if (index < 0 || index >= ItemCount()) throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
  table.SetSchema(SchemaOptions.SourceSchema);
  table.SetItemName(ItemsOptions.SelectedItems[static_cast<size_t>(index)]);
}

int TSchemaChoiceOptions::IndexOfItem(std::string_view name) const {
  const auto& items = ItemsOptions.SelectedItems;
  for (size_t i = 0; i < items.size(); ++i) {
    if (SameText(items[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quarrow
