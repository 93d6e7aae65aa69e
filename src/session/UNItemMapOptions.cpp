#include "session/UNItemMapOptions.h"

#include <stdexcept>

#include "base/ULog.h"
#include "platform/TextUtil.h"
#include "session/UFieldsMapStringTranslator.h"
#include "session/USessionKeys.h"

namespace quarrow {

namespace {

template <class T, class Base>
T& As(Base& object, std::string_view what) {
  if (auto* typed = dynamic_cast<T*>(&object)) return *typed;
  throw std::runtime_error(std::string(what) + " needs " + TypeClassName(typeid(T)) + ", Real type: " +
                           object.ClassName());
}

}  // namespace

TNTo1ItemMapOptions::TNTo1ItemMapOptions(TSourceSetOptions& sourceSet, TDestSetOptions& destSet)
    : TItemMapOptions(sourceSet, destSet), nSourceSet_(As<TNItemSourceSetOptions>(sourceSet, "TNTo1ItemMapOptions")) {}

void TNTo1ItemMapOptions::SelectItem(int index) {
  nSourceSet_.SelectItem(index, true);
  TDestOptions& dest = DestSet.DestOptions();
  dest.IsPartOfSet = true;
  dest.IsFirstOfSet = index == 0;
  dest.IsLastOfSet = index == Count() - 1;
}

void TTableItemMapSourceColumnOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  std::string text = ini.ReadRawString(section, "SelectedItems", "");
  if (text.empty()) text = ini.ReadRawString(section, "SelectedTables", "");
  if (text.empty()) text = ini.ReadRawString(section, "Tables", "");
  items_.clear();
  for (auto& name : SplitQuotedCommaList(text)) items_.push_back({true, std::move(name), ""});
}

const TOptionKeys<TTableItemMapDestColumnOptions>& TTableItemMapDestColumnOptions::Keys() {
  using K = TOptionKeys<TTableItemMapDestColumnOptions>;
  static const K keys{
      K::Field(
          "TableMaps", [](auto& options) -> auto& { return options.items_; },
          [](const TTableItemMapDestColumnOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            ini.WriteString(section, key, FormatTableMaps(options.items_));
          },
          [](TTableItemMapDestColumnOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            options.items_ = ParseTableMaps(ini, key, ini.ReadString(section, key, ""));
          }),
      K::Field(
          "FieldsMaps", K::Member(&TTableItemMapDestColumnOptions::FieldsMaps),
          [](const TTableItemMapDestColumnOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            std::vector<std::string> pairs;
            for (const auto& [source, map] : options.FieldsMaps.Entries()) pairs.push_back(source + "=" + map);
            ini.WriteString(section, key, JoinQuotedCommaList(pairs));
          },
          [](TTableItemMapDestColumnOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            options.FieldsMaps.Clear();
            std::string maps = ReplaceAll(WithSemicolons(ini.ReadString(section, key, "")), "\"", "");
            for (const std::string& pair : SplitString(maps, ",")) {
              if (pair.empty()) continue;
              size_t equals = pair.find('=');
              if (equals == std::string::npos) {
                RaiseSessionKeyError(ini, key,
                                     "The entry \"" + pair + "\" has no \"=\" between table and field map.");
              }
              options.FieldsMaps.Set(pair.substr(0, equals), pair.substr(equals + 1));
            }
          }),
  };
  return keys;
}

void TTableItemMapDestColumnOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  Keys().Save(*this, ini, section);
}

void TTableItemMapDestColumnOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  Keys().Load(*this, ini, section);
}

bool TTableItemMapDestColumnOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

TNToNItemMapOptions::TNToNItemMapOptions(TSourceSetOptions& sourceSet, TDestSetOptions& destSet,
                                         const SourceColumnMaker& makeSource, const DestColumnMaker& makeDest)
    : TItemMapOptions(sourceSet, destSet),
      nSourceSet_(As<TNItemSourceSetOptions>(sourceSet, "TNToNItemMapOptions")),
      nDestSet_(As<TNItemDestSetOptions>(destSet, "TNToNItemMapOptions")),
      sourceColumnOptions_(makeSource(Items)),
      destColumnOptions_(makeDest(Items)) {}

int TNToNItemMapOptions::Count() const {
  int count = 0;
  for (const auto& item : Items) count += item.Include ? 1 : 0;
  return count;
}

void TNToNItemMapOptions::ContextBound() {
  sourceColumnOptions_->BindRunContext(RunContext());
  destColumnOptions_->BindRunContext(RunContext());
  // Tables are created in the context's target.
  creation_.reset();
}

TItemMapItem& TNToNItemMapOptions::IncludedItem(int index) {
  int seen = 0;
  for (auto& item : Items) {
    if (item.Include && seen++ == index) return item;
  }
  throw std::runtime_error("TNToNItemMapOptions.GetOriginIndex(" + std::to_string(index) + ")");
}

TTablesItemSettlement SettleTablesItem(const std::string& sourceItem, const std::string& destName,
                                       const std::string& fieldsMap, TSourceOptions& sourceOptions,
                                       TTableDestOptions& destOptions, TSchemaContainOptions& contain,
                                       std::unique_ptr<TDestTableCreation>& creation, TRunContext* context,
                                       TLogger& log) {
  TTablesItemSettlement settled;
  settled.DestTable = destName;
  // A table that cannot be created is reported; the writer then fails the item on the missing table.
  try {
    contain.Refresh();
    if (contain.IsMissing(settled.DestTable)) {
      settled.WillCreateTable = true;
      if (!creation) creation = NewDestTableCreation(context);
      if (!creation) throw std::runtime_error("Creating destination tables is not available in this build");
      settled.DestTable = creation->CreateFromSource(sourceOptions, contain.SchemaOptions.DestSchema,
                                                     TDestSetContainOptions::SafeName(settled.DestTable));
    }
  } catch (const std::exception& error) {
    log.Error("TNToNItemMapOptions.SelectItem " + sourceItem + ": " + error.what());
  }

  contain.ConfigureItem(destOptions, settled.DestTable);
  if (settled.WillCreateTable) {
    sourceOptions.ClearSelection();
    sourceOptions.SelectAllWhenEmpty();
    destOptions.SelectAllFields();
    settled.CreatedFieldsMap = TFieldsMapStringTranslator::ToMapString(sourceOptions, destOptions);
    return settled;
  }
  if (fieldsMap.empty()) {
    TFieldsMapStringTranslator::MapByNames(destOptions.AllFieldNames(), sourceOptions, destOptions);
    return settled;
  }
  try {
    TFieldsMapStringTranslator::FromMapString(fieldsMap, sourceOptions, destOptions);
  } catch (const std::exception& error) {
    throw std::runtime_error("The field map of source table " + sourceItem + " does not parse: " + error.what());
  }
  return settled;
}

void TNToNItemMapOptions::SelectItem(int index) {
  TItemMapItem& item = IncludedItem(index);
  const std::string source = item.SourceItem;
  std::string dest = item.DestItem;
  TSourceSetChoiceOptions& choice = nSourceSet_.Choice();
  nSourceSet_.SelectItem(choice.IndexOfItem(source), false);
  if (SameText(dest, kToBeCreated)) dest = choice.NewTableNameFor(source);
  TLogger& log = RunContext() != nullptr ? RunContext()->Log() : TLog::Global();
  TTablesItemSettlement settled =
      SettleTablesItem(source, dest, destColumnOptions_->FieldsMaps.Value(source), nSourceSet_.ItemOptions(),
                       nDestSet_.ItemOptions(), nDestSet_.Contain(), creation_, RunContext(), log);
  destColumnOptions_->WillCreateTable = settled.WillCreateTable;
  item.DestItem = settled.DestTable;
  if (settled.WillCreateTable) destColumnOptions_->FieldsMaps.Set(source, settled.CreatedFieldsMap);
}

void TNToNItemMapOptions::AfterConvertOne(int) {
  if (destColumnOptions_->WillCreateTable && creation_) creation_->RunPendingStatements();
}

void TNToNItemMapOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  sourceColumnOptions_->LoadFromIni(ini, section);
  destColumnOptions_->LoadFromIni(ini, section);
}

bool TNToNItemMapOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  // The column options hold this object's Items: their keys cover everything the map stores.
  return o && destColumnOptions_->Equals(*o->destColumnOptions_);
}

}  // namespace quarrow
