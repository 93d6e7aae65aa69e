// Every option model against its key table: a fully set model comes back equal from its file,
// its file has exactly the table's keys in table order, and changing any one keyed field alone
// makes the model differ (a key left out of the comparison would hide a change of the session).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "session/UConvertMiscOptions.h"
#include "session/UConvertTypeOptions.h"
#include "session/UDestSetContainOptions.h"
#include "session/UNItemMapOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

// One key of a model or of one of its parts, with how to change its field alone.
struct KeyVariation {
  std::string key;
  std::function<void(TDataConvertModel&)> vary;
};

// The keys of `keys`, reached in a model of class Whole through `part`.
template <class Whole, class Part>
std::vector<KeyVariation> KeysOf(const TOptionKeys<Part>& keys, std::function<Part&(Whole&)> part) {
  std::vector<KeyVariation> variations;
  for (const auto& entry : keys.Entries()) {
    variations.push_back({entry.Name, [vary = entry.Vary, part](TDataConvertModel& model) {
                            vary(part(dynamic_cast<Whole&>(model)));
                          }});
  }
  return variations;
}

template <class Model>
std::vector<KeyVariation> KeysOf(const TOptionKeys<Model>& keys) {
  return KeysOf<Model, Model>(keys, [](Model& model) -> Model& { return model; });
}

std::vector<KeyVariation> Joined(std::initializer_list<std::vector<KeyVariation>> parts) {
  std::vector<KeyVariation> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The table maps of a model stored in the model itself rather than in an item map.
struct OwnItems {
  std::vector<TItemMapItem> items;
};
class OwnItemsMapOptions : private OwnItems, public TTableItemMapDestColumnOptions {
 public:
  explicit OwnItemsMapOptions(bool filled) : TTableItemMapDestColumnOptions(items) {
    if (!filled)
      return;
    items = {{true, "a", "A"}, {true, "b c", std::string(kToBeCreated)}};
    FieldsMaps.Set("a", "x=y");
  }
};

struct ModelCase {
  std::string name;
  // A default model, or one with every keyed field set to another value than the default (so
  // that every key is written and a key that is not read shows).
  std::function<std::unique_ptr<TDataConvertModel>(bool filled)> make;
  // In the order the model writes them.
  std::vector<KeyVariation> keys;
};

// Failures name the case, not its bytes.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << c.name;
}

template <class Model>
std::function<std::unique_ptr<TDataConvertModel>(bool)> Filled(std::function<void(Model&)> fill) {
  return [fill](bool filled) {
    auto model = std::make_unique<Model>();
    if (filled)
      fill(*model);
    return model;
  };
}

void FillTableDest(TTableDestOptions& m) {
  m.SchemaOptions.DestSchema = "sales";
  m.TableOptions.DestTable = "people";
  m.TableOptions.LoadType = "Upsert";
  m.TableOptions.UpdateKey = "id";
  m.TableOptions.SaveToSqlFile = "/out/people.sql";
  m.TableOptions.SqlToSqlEncoding = "UTF-8";
  m.AddField({"id", "", "", false});
  m.AddField({"born", "yyyy-mm-dd", "NULL", false});
}

std::vector<ModelCase> Cases() {
  return {
      {"Misc", Filled<TConvertMiscOptions>([](auto& m) {
         m.ErrorsToAllow = 7;
         m.LogFile = "/logs/run.log";
       }),
       KeysOf(TConvertMiscOptions::Keys())},
      {"RowsSelect", Filled<TConvertRowsSelectOptions>([](auto& m) {
         m.LoadRowsType = "Part";
         m.LoadRows = 10;
         m.SkipRows = 5;
       }),
       KeysOf(TConvertRowsSelectOptions::Keys())},
      {"Lob", Filled<TLobConvertOptions>([](auto& m) { m.ExportBlob = m.ExportClob = true; }),
       KeysOf(TLobConvertOptions::Keys())},
      {"BlobUnload", Filled<TBlobUnloadOptions>([](auto& m) {
         m.ExportClob = true;
         m.ToSeparateFile = true;
         m.FolderRoot = "/lobs";
         m.FolderFileCount = 250;
       }),
       Joined(
           {KeysOf<TBlobUnloadOptions, TLobConvertOptions>(
                TLobConvertOptions::Keys(), [](TBlobUnloadOptions& m) -> TLobConvertOptions& { return m; }),
            KeysOf(TBlobUnloadOptions::Keys())})},
      {"ConvertType", Filled<TConvertTypeOptions>([](auto& m) {
         m.ConvertType = "TableToTable";
         m.SourceType = "Table";
         m.DestType = "Table";
         m.SourceStoreType = "SQLite";
       }),
       KeysOf(TConvertTypeOptions::Keys())},
      {"DestSchema", Filled<TDestSchemaOptions>([](auto& m) { m.DestSchema = "sales"; }),
       KeysOf(TDestSchemaOptions::Keys())},
      {"DestTable", Filled<TTableDestOptions>(FillTableDest),
       Joined(
           {KeysOf<TTableDestOptions, TDestSchemaOptions>(
                TDestSchemaOptions::Keys(), [](TTableDestOptions & m) -> auto& { return m.SchemaOptions; }),
            KeysOf<TTableDestOptions, TDestTableOptions>(
                TDestTableOptions::Keys(), [](TTableDestOptions & m) -> auto& { return m.TableOptions; }),
            KeysOf(TTableDestOptions::Keys())})},
      {"DestSetContain", Filled<TSchemaContainOptions>([](auto& m) {
         m.SchemaOptions.DestSchema = "sales";
         m.BatchOptions.LoadType = "Update";
         m.BatchOptions.UpdateKey = "code";
       }),
       Joined({KeysOf<TSchemaContainOptions, TDestSchemaOptions>(
                   TDestSchemaOptions::Keys(),
                   [](TSchemaContainOptions & m) -> auto& { return m.SchemaOptions; }),
               KeysOf<TSchemaContainOptions, TDestBatchDBOptions>(
                   TDestBatchDBOptions::Keys(),
                   [](TSchemaContainOptions & m) -> auto& { return m.BatchOptions; })})},
      {"TableSource", Filled<TTableSourceOptions>([](auto& m) {
         m.AddSelectedColumn(2, "name");
         m.AddSelectedColumn(0, "id");
         m.MapColumns = true;
         m.SchemaOptions.ShowViews = true;
         m.SetSchema("main");
         m.SetItemName("people");
       }),
       Joined({KeysOf<TTableSourceOptions, TSourceOptions>(
                   TSourceOptions::Keys(), [](TTableSourceOptions& m) -> TSourceOptions& { return m; }),
               KeysOf<TTableSourceOptions, TSourceSchemaOptions>(
                   TSourceSchemaOptions::Keys(),
                   [](TTableSourceOptions & m) -> auto& { return m.SchemaOptions; }),
               KeysOf<TTableSourceOptions, TSourceTableOptions>(
                   TSourceTableOptions::Keys(),
                   [](TTableSourceOptions & m) -> auto& { return m.TableOptions; })})},
      {"QuerySource", Filled<TQuerySourceOptions>([](auto& m) {
         m.AddSelectedColumn(1, "code");
         m.QueryOptions.Sql = "select id,\r\n  code from t";
       }),
       Joined({KeysOf<TQuerySourceOptions, TSourceOptions>(
                   TSourceOptions::Keys(), [](TQuerySourceOptions& m) -> TSourceOptions& { return m; }),
               KeysOf<TQuerySourceOptions, TSourceQueryOptions>(
                   TSourceQueryOptions::Keys(),
                   [](TQuerySourceOptions & m) -> auto& { return m.QueryOptions; })})},
      {"SourceSetChoice", Filled<TSchemaChoiceOptions>([](auto& m) {
         m.SchemaOptions.SourceSchema = "main";
         m.SchemaOptions.ShowViews = true;
         m.ItemsOptions.SelectedItems = {"a", "b c"};
       }),
       Joined({KeysOf<TSchemaChoiceOptions, TSourceSchemaOptions>(
                   TSourceSchemaOptions::Keys(),
                   [](TSchemaChoiceOptions & m) -> auto& { return m.SchemaOptions; }),
               KeysOf<TSchemaChoiceOptions, TSourceItemsOptions>(
                   TSourceItemsOptions::Keys(),
                   [](TSchemaChoiceOptions & m) -> auto& { return m.ItemsOptions; })})},
      {"TableMaps", [](bool filled) { return std::make_unique<OwnItemsMapOptions>(filled); },
       KeysOf<OwnItemsMapOptions, TTableItemMapDestColumnOptions>(
           TTableItemMapDestColumnOptions::Keys(),
           [](OwnItemsMapOptions& m) -> TTableItemMapDestColumnOptions& { return m; })},
  };
}

std::vector<std::string> KeysInFile(const std::string& text) {
  std::vector<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (auto equals = line.find('='); equals != std::string::npos)
      keys.push_back(line.substr(0, equals));
  }
  return keys;
}

class OptionKeysTest : public testing::TestWithParam<ModelCase> {};

TEST_P(OptionKeysTest, FileHoldsTheTableKeysAndReadsBackEqual) {
  const ModelCase& c = GetParam();
  test::TempDir dir;
  std::string path = dir.File("model.ini");
  auto saved = c.make(true);
  saved->SaveToFile(path, "Load");

  std::vector<std::string> expected;
  for (const auto& key : c.keys)
    expected.push_back(key.key);
  EXPECT_EQ(KeysInFile(test::ReadBytes(path)), expected);

  auto loaded = c.make(false);
  loaded->LoadFromFile(path, "Load");
  EXPECT_TRUE(loaded->Equals(*saved));
  EXPECT_TRUE(saved->Equals(*loaded));
}

TEST_P(OptionKeysTest, EveryKeyAloneMakesTheModelDiffer) {
  const ModelCase& c = GetParam();
  auto filled = c.make(true);
  ASSERT_TRUE(filled->Equals(*c.make(true)));
  for (const auto& key : c.keys) {
    auto changed = c.make(true);
    key.vary(*changed);
    EXPECT_FALSE(filled->Equals(*changed)) << key.key;
    EXPECT_FALSE(changed->Equals(*filled)) << key.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, OptionKeysTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ModelCase>& param) { return param.param.name; });

}  // namespace
}  // namespace quarrow
