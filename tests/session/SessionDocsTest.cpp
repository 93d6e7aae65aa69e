// docs/sessions.md is what users write session files from. Its examples must load as they say,
// may only use keys Quarrow knows (a misspelt key would be ignored without a word), and every key
// Quarrow writes must be explained there.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "db/UMsSqlDBLogonOption.h"
#include "db/USqliteDBLogonOption.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "platform/IniDocument.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UNItemMapOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The page is read from the source tree named by QUARROW_SOURCE_DIR, so the tests always check the
// page as it is kept with the code.
std::string SessionsDoc() { return ReadBytes(std::string(QUARROW_SOURCE_DIR) + "/docs/sessions.md"); }

// The ```ini blocks of the page whose first line is "; <marker>", by the rest of that line.
std::map<std::string, std::string> IniBlocks(const std::string& doc, const std::string& marker) {
  // Each block is stored by its name, and a later block with the same name replaces an earlier
  // one.
  std::map<std::string, std::string> blocks;
  std::istringstream lines(doc);
  std::string line;
  std::string name;
  std::string text;
  // inside is true between the opening fence and the closing fence. first is true only for the
  // block's first line, the one line that may carry the name.
  bool inside = false;
  bool first = false;
  while (std::getline(lines, line)) {
    // Only a line that is exactly "```ini" opens a block. Fences of other languages, and their
    // contents, are skipped as text outside any block.
    if (!inside && line == "```ini") {
      inside = true;
      first = true;
      name.clear();
      text.clear();
      continue;
    }
    if (!inside) continue;
    if (line == "```") {
      inside = false;
      // A block whose first line carried no marker has an empty name and is dropped.
      if (!name.empty()) blocks[name] = text;
      continue;
    }
    // Worked: with the marker "example:", the line "; example: people.uld" skips 2 bytes for "; "
    // and 8 bytes for the marker, and Trim leaves "people.uld".
    if (first && line.rfind("; " + marker, 0) == 0) name = Trim(line.substr(2 + marker.size()));
    // first is cleared after the first line, so a marker further down a block never names it.
    first = false;
    // getline strips the line end, so "\n" is added back. The marker line stays in the text as an
    // ini comment.
    text += line + "\n";
  }
  return blocks;
}

std::vector<std::string> KeysOf(const std::string& path, const char* section) {
  // The file's bytes are decoded first, so the keys are read from whatever encoding DecodeText
  // recognises.
  return IniDocument(DecodeText(ReadBytes(path)).text).KeyNames(section);
}

bool ContainsKey(const std::vector<std::string>& keys, const std::string& key) {
  for (const auto& k : keys) {
    if (SameText(k, key)) return true;
  }
  return false;
}

class SessionDocsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TDBToDBSessionObjectFactory> factory = TDBToDBSessionObjectFactory::Create();
  TempDir dir;
  // The page is read once for each test, when the fixture is built.
  const std::string doc = SessionsDoc();

  void ExpectExplained(const std::string& key) const {
    // A key counts as explained only where the page shows it inside backticks. A plain mention of
    // the word does not count.
    EXPECT_NE(doc.find("`" + key + "`"), std::string::npos) << "docs/sessions.md does not explain " << key;
  }
};

TEST_F(SessionDocsTest, ExamplesLoadAsTheirCommentsSay) {
  struct Case {
    const char* file;
    const char* convertType;
    const char* loadType;       // the destination's load type after loading
    const char* firstDest;      // the destination table (or the first mapped one)
    size_t destFields;          // entries of DestFields (one-table destinations)
    const char* lastDateFormat; // date format of the last entry with one
  } cases[] = {
      {"people.uld", "TableToTable", "Upsert", "people", 3, "dd.mm.yyyy"},
      {"best_customers.ulq", "QueryToTable", "Replace", "best_customers", 3, ""},
      {"order_history.uls", "TableSetToTable", "Replace", "order_history", 5, "detect per record"},
      {"shop.ula", "TableSetToTableSet", "Replace", "shop_products", 0, ""},
  };
  // The page must hold exactly four examples, one per kind. An extra example or a renamed one
  // fails here, before anything is loaded.
  const auto examples = IniBlocks(doc, "example:");
  ASSERT_EQ(examples.size(), std::size(cases)) << "one example per session kind";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(examples.count(c.file));
    const std::string path = dir.File(c.file);
    // The whole block, including its marker comment, becomes the session file.
    WriteBytes(path, examples.at(c.file));
    auto session = factory->LoadSession(path);
    EXPECT_EQ(session->ConvertTypeOptions().ConvertType, c.convertType);

    // A tables-to-tables session keeps its load type in the destination set's BatchOptions and its
    // tables in the item map. It has no single TTableDestOptions.
    if (std::string(c.convertType) == "TableSetToTableSet") {
      auto& destSet = dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions());
      EXPECT_EQ(destSet.Contain().BatchOptions.LoadType, c.loadType);
      auto& map = dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions());
      ASSERT_EQ(map.Items.size(), 3u);
      EXPECT_EQ(map.Items[0].DestItem, c.firstDest);
      // The example maps its second table to one that is to be created.
      EXPECT_EQ(map.Items[1].DestItem, "To Be Created");
      EXPECT_EQ(map.Count(), 3);
    } else {
      auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions().DestOptions());
      EXPECT_EQ(dest.TableOptions.LoadType, c.loadType);
      EXPECT_EQ(dest.TableOptions.DestTable, c.firstDest);
      ASSERT_EQ(dest.FieldCount(), c.destFields);
      std::string lastFormat;
      for (size_t k = 0; k < dest.FieldCount(); ++k) {
        // Only the last non-empty date format is kept. For order_history it is "detect per
        // record", which must be the format of the last of its five fields that has one.
        if (!dest.FieldDateFormat(k).empty()) lastFormat = dest.FieldDateFormat(k);
      }
      EXPECT_EQ(lastFormat, c.lastDateFormat);
    }

    // Every key of the example is one Quarrow itself writes for this kind.
    const std::string saved = dir.File(std::string("saved-") + c.file);
    session->WriteToFile(saved);
    const auto written = KeysOf(saved, "Load");
    // Any key of the example that is not among the written keys fails, and the failure names that
    // key.
    for (const auto& key : KeysOf(path, "Load")) EXPECT_TRUE(ContainsKey(written, key)) << key;
  }
}

TEST_F(SessionDocsTest, ExampleLogonSectionsLogOnAsDescribed) {
  const auto examples = IniBlocks(doc, "example:");
  // Both examples must exist before their logon sections can be read.
  ASSERT_TRUE(examples.count("people.uld") && examples.count("shop.ula"));
  const std::string people = dir.File("people.uld");
  const std::string shop = dir.File("shop.ula");
  WriteBytes(people, examples.at("people.uld"));
  WriteBytes(shop, examples.at("shop.ula"));

  TSqliteDBLogonOption source;
  source.LoadFromIni(people, "SourceDB");
  // The source side of people.uld is read as a SQLite logon from its SourceDB section.
  EXPECT_EQ(source.Database, "/srv/data/people.db");

  struct Case {
    const std::string& file;
    bool sqlServerLogin;
    const char* password;
  } cases[] = {{people, true, "Example-Pass-1"}, {shop, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TMsSqlDBLogonOption target;
    target.LoadFromIni(c.file, "TargetDB");
    EXPECT_EQ(target.Server, "sql.example.com");
    EXPECT_EQ(target.Port, "1433");
    EXPECT_EQ(target.UsesSqlServerAuthentication(), c.sqlServerLogin);
    EXPECT_EQ(target.Password, c.password);
    // Only what the page says may be in the section.
    TMsSqlDBLogonOption written;
    // SSH and both passwords are set so that the written section holds every key the class can
    // write, including the tunnel keys and the password keys.
    written.UseSSH = true;
    written.Password = "x";
    written.SSHOption->SSHPassword = "y";
    const std::string saved = dir.File("logon.ini");
    written.SaveToIni(saved, "TargetDB");
    // A key of the example's TargetDB section that even this full set lacks fails, and the failure
    // names that key.
    for (const auto& key : KeysOf(c.file, "TargetDB")) EXPECT_TRUE(ContainsKey(KeysOf(saved, "TargetDB"), key)) << key;
  }
}

TEST_F(SessionDocsTest, EveryKeyQuarrowWritesIsExplained) {
  for (const char* type : {"TableToTable", "QueryToTable", "TableSetToTable", "TableSetToTableSet"}) {
    SCOPED_TRACE(type);
    // Each kind is created with its defaults, so these are the keys a new session writes.
    auto session = factory->NewSession(TConvertTypeOptions::CreateForConvertType(type));
    // Upsert writes "UpdateKey" too.
    if (auto* dest = dynamic_cast<TTableDestOptions*>(&session->DestSetOptions().DestOptions())) {
      dest->TableOptions.LoadType = "Upsert";
    }
    const std::string path = dir.File(std::string(type) + ".ini");
    session->WriteToFile(path);
    for (const auto& key : KeysOf(path, "Load")) ExpectExplained(key);
  }

  TSqliteDBLogonOption sqlite;
  TMsSqlDBLogonOption mssql;
  // Both logon classes are checked through the base pointer. The keys come from each class's own
  // SaveToIni.
  for (TDBLogonOption* option : {static_cast<TDBLogonOption*>(&sqlite), static_cast<TDBLogonOption*>(&mssql)}) {
    SCOPED_TRACE(option->GetDBType());
    option->UseSSH = true;  // the tunnel keys are written only then
    const std::string path = dir.File("logon-" + option->GetDBType() + ".ini");
    option->SaveToIni(path, "Logon");
    for (const auto& key : KeysOf(path, "Logon")) ExpectExplained(key);
  }
}

TEST_F(SessionDocsTest, ConfigExampleSetsWhatItSays) {
  // The block is marked "; ~/.config/Quarrow/config.ini", so its name is the rest of that line,
  // "config.ini".
  const auto blocks = IniBlocks(doc, "~/.config/Quarrow/");
  ASSERT_TRUE(blocks.count("config.ini"));
  const std::string path = dir.File("config.ini");
  WriteBytes(path, blocks.at("config.ini"));
  // The same file feeds both settings objects, and each one takes its own keys from it.
  TDBImportSettings import;
  import.LoadFromFile(path);
  EXPECT_EQ(import.BulkBatchRows, 2000);
  EXPECT_EQ(import.QueryTimeout, 600);
  EXPECT_EQ(import.ParallelTables, 2);
  TDBReadSettings read;
  read.LoadFromFile(path);
  EXPECT_EQ(read.FetchRows(), 500);
}

}  // namespace
}  // namespace quarrow
