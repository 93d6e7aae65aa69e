// Session files as users meet them: what Quarrow writes, and what it reads from files written by
// hand, by older versions and by other programs.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/IniDocument.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UFieldsMapStringTranslator.h"
#include "session/UNItemSetOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/USessionKeys.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

class SessionFileTest : public ::testing::Test {
 protected:
  // A new factory and a new temporary folder are made for each test, so the files of one test
  // never meet another test.
  std::unique_ptr<TDBToDBSessionObjectFactory> factory = TDBToDBSessionObjectFactory::Create();
  TempDir dir;

  std::unique_ptr<TConvertSession> NewSession(const char* convertType) {
    return factory->NewSession(TConvertTypeOptions::CreateForConvertType(convertType));
  }

  // These helpers cast to the concrete options class. A reference dynamic_cast throws
  // std::bad_cast when the session is of another kind.
  static TTableSourceOptions& TableSource(TConvertSession& s) {
    return dynamic_cast<TTableSourceOptions&>(s.SourceSetOptions().SourceOptions());
  }
  static TQuerySourceOptions& QuerySource(TConvertSession& s) {
    return dynamic_cast<TQuerySourceOptions&>(s.SourceSetOptions().SourceOptions());
  }
  static TTableDestOptions& TableDest(TConvertSession& s) {
    return dynamic_cast<TTableDestOptions&>(s.DestSetOptions().DestOptions());
  }

  // A session with something in every model.
  std::unique_ptr<TConvertSession> FilledSession(const char* convertType) {
    auto session = NewSession(convertType);
    TSourceOptions& source = session->SourceSetOptions().SourceOptions();
    // Origin indexes 0 and 2 are stored as "0" and "2", and the file writes them one-based as
    // "1|3".
    source.AddSelectedColumn(0, "id");
    source.AddSelectedColumn(2, "born");
    source.MapColumns = true;
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&source)) {
      table->SetSchema("main");
      table->SetItemName("people");
    } else {
      // The CR LF line breaks test how the SQL is stored on a single ini line.
      QuerySource(*session).QueryOptions.Sql = "select id,\r\n  born\r\nfrom people";
    }
    TTableDestOptions& dest = TableDest(*session);
    dest.SchemaOptions.DestSchema = "dbo";
    dest.TableOptions.DestTable = "people";
    dest.TableOptions.LoadType = "Upsert";
    dest.TableOptions.UpdateKey = "id";
    // The DB types set below are not part of these entries, yet they appear as the second part of
    // each DestFields entry when written.
    dest.AddField({"id", "", "NULL", false});
    dest.AddField({"born", "yyyy-mm-dd", "NULL", false});
    dest.TableStruct().DBTypes.Set("id", "int");
    dest.TableStruct().DBTypes.Set("born", "datetime");
    // Part with LoadRows 10 and SkipRows 5 is a valid row window. LoadRows must be at least 1 for
    // Part.
    session->RowsSelectOptions().LoadRowsType = "Part";
    session->RowsSelectOptions().LoadRows = 10;
    session->RowsSelectOptions().SkipRows = 5;
    session->MiscOptions().ErrorsToAllow = 7;
    session->MiscOptions().LogFile = dir.File("people.log");
    return session;
  }

  // The keys come back in file order, which the key-order tests compare exactly.
  static std::vector<std::string> KeysOf(const std::string& path, const char* section = "Load") {
    return IniDocument(DecodeText(ReadBytes(path)).text).KeyNames(section);
  }
  static std::string ValueOf(const std::string& path, const char* key) {
    // "<missing>" tells a key that is absent apart from a key whose value is empty.
    return IniDocument(DecodeText(ReadBytes(path)).text).ReadString("Load", key, "<missing>");
  }
};

TEST_F(SessionFileTest, WritesTheKeysOfEachConvertTypeInTheirOrder) {
  const std::vector<std::string> tableToTable = {
      "ConvertType", "SourceType", "DestType", "SourceStoreType", "Columns", "SelectedColumnNames", "MapColumns",
      "SourceSchema", "ShowViews", "SourceTable", "DestSchema", "DestTable", "LoadType", "UpdateKey",
      "SaveToSqlFile", "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow",
      "LogFile"};
  std::vector<std::string> queryToTable = tableToTable;
  // Worked: erasing positions 7 to 9 drops SourceSchema, ShowViews and SourceTable. Sql then goes
  // in at 7, right after MapColumns, and the rest of the order is the same.
  queryToTable.erase(queryToTable.begin() + 7, queryToTable.begin() + 10);
  queryToTable.insert(queryToTable.begin() + 7, "Sql");

  struct Case {
    const char* convertType;
    const char* file;
    const std::vector<std::string>& keys;
  } cases[] = {{"TableToTable", "t.uld", tableToTable}, {"QueryToTable", "q.ulq", queryToTable}};
  for (const auto& c : cases) {
    auto session = FilledSession(c.convertType);
    // SaveToFile, unlike WriteToFile in the next test, is followed by checks that neither session
    // counts as changed.
    session->SaveToFile(dir.File(c.file));
    EXPECT_EQ(KeysOf(dir.File(c.file)), c.keys) << c.convertType;
    EXPECT_EQ(ValueOf(dir.File(c.file), "ConvertType"), c.convertType);

    auto loaded = factory->LoadSession(dir.File(c.file));
    // Saving and reloading must give an equal session, and neither the saved session nor the
    // loaded one may count as changed.
    EXPECT_TRUE(loaded->Equals(*session)) << c.convertType;
    EXPECT_FALSE(loaded->IsChanged()) << c.convertType;
    EXPECT_FALSE(session->IsChanged()) << c.convertType;
  }
}

TEST_F(SessionFileTest, StoresValuesInTheirFileForms) {
  auto session = FilledSession("QueryToTable");
  session->WriteToFile(dir.File("q.ulq"));
  std::string path = dir.File("q.ulq");
  // Worked: the origin indexes 0 and 2 are written one-based as 1|3, and on load they come back as
  // "0" and "2".
  EXPECT_EQ(ValueOf(path, "Columns"), "1|3");
  EXPECT_EQ(ValueOf(path, "SelectedColumnNames"), "id|born");
  // Each CR LF becomes "{<br>}" so that the SQL fits on one ini line. Loading restores the CR LF.
  EXPECT_EQ(ValueOf(path, "Sql"), "select id,{<br>}  born{<br>}from people");
  // In a query file, Upsert is written as the number 3.
  EXPECT_EQ(ValueOf(path, "LoadType"), "3");
  // Each DestFields entry is name;type;date format;NULLIF, and the entries are joined by '|'.
  EXPECT_EQ(ValueOf(path, "DestFields"), "id;int;;NULL|born;datetime;yyyy-mm-dd;NULL");

  auto loaded = factory->LoadSession(path);
  EXPECT_EQ(QuerySource(*loaded).QueryOptions.Sql, "select id,\r\n  born\r\nfrom people");
  EXPECT_EQ(loaded->SourceSetOptions().SourceOptions().SelectedColumns, (std::vector<std::string>{"0", "2"}));
  // ReaderSql keeps the inner line breaks. It trims only the ends.
  EXPECT_EQ(QuerySource(*loaded).ReaderSql(), "select id,\r\n  born\r\nfrom people");
}

TEST_F(SessionFileTest, LoadsTheDocumentedTableToTableExample) {
  std::string path = dir.File("people.uld");
  // The file uses CR LF line ends and a Windows log path, just as in the documented example.
  WriteBytes(path,
             "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceStoreType=\r\n"
             "Columns=1|2|3\r\nSelectedColumnNames=id|name|born\r\nMapColumns=1\r\nSourceSchema=main\r\n"
             "ShowViews=0\r\nSourceTable=people\r\nDestSchema=dbo\r\nDestTable=people\r\nLoadType=2\r\n"
             "UpdateKey=id\r\nSaveToSqlFile=\r\nSqlToSqlEncoding=\r\n"
             "DestFields=id;int;;NULL|name;nvarchar(50);;NULL|born;datetime;yyyy-mm-dd;NULL\r\n"
             "LoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=50\r\nLogFile=C:\\Logs\\people.log\r\n");
  auto session = factory->LoadSession(path);
  EXPECT_EQ(session->ConvertTypeOptions().Describe(),
            "ConvertType: TableToTable, SourceType: Table, DestType: Table, SourceStoreType: ");
  auto& source = TableSource(*session);
  // The one-based Columns=1|2|3 read as the indexes 0, 1 and 2.
  EXPECT_EQ(source.SelectedColumns, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(source.SelectedColumnNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_TRUE(source.MapColumns);
  EXPECT_EQ(source.SchemaOptions.SourceSchema, "main");
  EXPECT_FALSE(source.SchemaOptions.ShowViews);
  EXPECT_EQ(source.TableOptions.SourceTable, "people");
  // ItemName follows SourceTable.
  EXPECT_EQ(source.ItemName, "people");
  auto& dest = TableDest(*session);
  EXPECT_EQ(dest.SchemaOptions.DestSchema, "dbo");
  EXPECT_EQ(dest.TableOptions.DestTable, "people");
  // Worked: LoadType=2 in a table-to-table file reads as Update.
  EXPECT_EQ(dest.TableOptions.LoadType, "Update");
  EXPECT_EQ(dest.TableOptions.UpdateKey, "id");
  EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_EQ(dest.FieldDateFormat(2), "yyyy-mm-dd");
  EXPECT_EQ(dest.FieldNullIf(1), "NULL");
  EXPECT_EQ(session->RowsSelectOptions().LoadRowsType, "All");
  EXPECT_EQ(session->MiscOptions().ErrorsToAllow, 50);
  // The backslashes of the path come back unchanged.
  EXPECT_EQ(session->MiscOptions().LogFile, "C:\\Logs\\people.log");
  // Loading records the file's name and puts it first in the recent list for this kind.
  EXPECT_EQ(session->FileName, path);
  EXPECT_EQ(session->RecentFiles(), std::vector<std::string>{path});
}

// Every kind reads the load type's words in any letter case, and the numbers as each kind stores
// them; a value that names no load type is refused with the file and the key.
TEST_F(SessionFileTest, LoadTypeWordsInEveryKindAndNumbersAsEachKindStoresThem) {
  struct Case {
    const char* file;
    const char* line;  // the LoadType line, or none
    const char* loadType;  // nullptr: refused
  } cases[] = {
      {"a.uld", "LoadType=upsert", "Upsert"},
      {"a.ulq", "LoadType=STRUCT ONLY", "Struct Only"},
      {"a.uls", "LoadType= Replace ", "Replace"},
      {"a.ula", "LoadType=Upsert", "Upsert"},
      {"b.ula", "LoadType=update", "Update"},
      {"b.uld", "LoadType=1", "Replace"},
      {"b.uls", "LoadType=3", "Upsert"},
      {"c.ula", "LoadType=0", "Replace"},
      {"d.ula", "LoadType=1", "Append"},
      {"c.uld", "", "Append"},
      {"e.ula", "", ""},
      {"d.uld", "LoadType=7", nullptr},
      {"f.ula", "LoadType=2", nullptr},
      {"b.ulq", "LoadType=Merge", nullptr},
      {"c.uls", "LoadType=Apend", nullptr},
  };
  // Every file names the one source table "a" and a one-entry table map, so the same text loads as
  // any kind, chosen by the extension alone. Worked: 1 reads as Replace in .uld but as Append in
  // .ula, 0 reads as Replace in .ula, and 2 is refused there. A missing key gives Append in .uld
  // and empty in .ula.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.line);
    const std::string path = dir.File(c.file);
    WriteBytes(path, std::string("[Load]\nSelectedItems=a\nTableMaps=-1;a;a\n") + c.line + "\n");
    if (c.loadType == nullptr) {
      // substr(9) removes the 9 bytes of "LoadType=", leaving the value as written, blanks
      // included.
      const std::string value = std::string(c.line).substr(9);
      try {
        factory->LoadSession(path);
        ADD_FAILURE() << "loaded";
      } catch (const std::runtime_error& error) {
        // The message must begin with the rejected value in quotes. The file and the key follow
        // later in the same message.
        EXPECT_EQ(std::string(error.what()).find("Unknown load type \"" + value + "\""), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("(session file \"" + path + "\", key \"LoadType\")"), std::string::npos)
            << error.what();
      }
      continue;
    }
    auto session = factory->LoadSession(path);
    // A tables-to-tables session keeps the load type in its destination set, and the other kinds
    // keep it in the table destination.
    const std::string loaded = session->ConvertTypeOptions().ConvertType == "TableSetToTableSet"
                                   ? dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).Contain().BatchOptions.LoadType
                                   : TableDest(*session).TableOptions.LoadType;
    EXPECT_EQ(loaded, c.loadType);
  }
}

TEST_F(SessionFileTest, EveryLoadTypeOfATableSessionSurvivesSaveAndLoad) {
  // Load types without a number of their own are stored as their word.
  for (const char* loadType : {"Append", "Replace", "Update", "Upsert", "Struct Only"}) {
    SCOPED_TRACE(loadType);
    const std::string path = dir.File("kept.uld");
    // UpdateKey=id is always present, so Update and Upsert have their key in every round.
    WriteBytes(path, "[Load]\nConvertType=TableToTable\nUpdateKey=id\nLoadType=" + std::string(loadType) + "\n");
    const std::string saved = dir.File(std::string("saved-") + loadType + ".uld");
    // The session is loaded, saved to a new file and loaded from that file again, and the load
    // type must come back as the same word.
    factory->LoadSession(path)->SaveToFile(saved);
    EXPECT_EQ(TableDest(*factory->LoadSession(saved)).TableOptions.LoadType, loadType);
  }
}

// Files written by hand or by older versions: lower-case keys, a capitalised section header,
// the older key names, missing keys.
TEST_F(SessionFileTest, ReadsHandWrittenAndOlderFiles) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(TConvertSession&)> check;
  } cases[] = {
      {"minimal.uld", "[Load]\nConvertType=TableToTable\n",
       [](TConvertSession& s) {
         // When the keys are absent, a loaded file gets 50 errors to allow and the Append load
         // type. A new session, by contrast, writes 0 errors (see the new-session test).
         EXPECT_EQ(s.MiscOptions().ErrorsToAllow, 50);
         EXPECT_EQ(TableDest(s).TableOptions.LoadType, "Append");
         EXPECT_TRUE(TableDest(s).DestFieldNames.empty());
       }},
      {"lower.uld", "[LOAD]\nconverttype=TableToTable\nloadtype=3\nupdatekey=code\nerrorstoallow=3\n",
       [](TConvertSession& s) {
         EXPECT_EQ(TableDest(s).TableOptions.LoadType, "Upsert");
         EXPECT_EQ(TableDest(s).TableOptions.UpdateKey, "code");
         EXPECT_EQ(s.MiscOptions().ErrorsToAllow, 3);
       }},
      {"old.uld", "[Load]\nConvertType=TableToTable\nSchema=main\nTable=orders\nFields=a;int;NULL\n",
       [](TConvertSession& s) {
         EXPECT_EQ(TableSource(s).SchemaOptions.SourceSchema, "main");
         EXPECT_EQ(TableSource(s).TableOptions.SourceTable, "orders");
         EXPECT_EQ(TableDest(s).SchemaOptions.DestSchema, "main");
         EXPECT_EQ(TableDest(s).TableOptions.DestTable, "orders");
         EXPECT_EQ(TableDest(s).DestFieldNames, std::vector<std::string>{"a"});
         EXPECT_EQ(TableDest(s).FieldNullIf(0), "NULL");
         EXPECT_EQ(TableDest(s).FieldDateFormat(0), "");
       }},
      {"commas.uld", "[Load]\nConvertType=TableToTable\nDestFields=a,int,,NULL|b,datetime,dd/mm/yyyy,\n",
       [](TConvertSession& s) {
         EXPECT_EQ(TableDest(s).DestFieldNames, (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(TableDest(s).FieldDateFormat(1), "dd/mm/yyyy");
         EXPECT_EQ(TableDest(s).FieldNullIf(0), "NULL");
       }},
      {"hashes.uld", "[Load]\nConvertType=TableToTable\nDestFields=a#int##NULL\n",
       [](TConvertSession& s) { EXPECT_EQ(TableDest(s).FieldNullIf(0), "NULL"); }},
      // No convert type keys: the extension decides.
      {"by-extension.ulq", "[Load]\nSql=select 1\n",
       [](TConvertSession& s) {
         EXPECT_EQ(s.ConvertTypeOptions().ConvertType, "QueryToTable");
         // The run asks the kind's sides (reading the source sample among them).
         EXPECT_EQ(s.ConvertTypeOptions().SourceType, "Query");
         EXPECT_EQ(s.ConvertTypeOptions().DestType, "Table");
         EXPECT_EQ(QuerySource(s).QueryOptions.Sql, "select 1");
       }},
      // The file's keys win over the extension.
      {"keys-win.ulq", "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=t\n",
       [](TConvertSession& s) { EXPECT_EQ(TableSource(s).TableOptions.SourceTable, "t"); }},
      {"part.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=PART\nLoadRows=10\nSkipRows=5\n",
       [](TConvertSession& s) {
         EXPECT_TRUE(s.RowsSelectOptions().IsPart());
         EXPECT_EQ(s.RowsSelectOptions().SkipRows, 5);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    WriteBytes(path, c.text);
    // The loaded session is a temporary that lives only for the check.
    c.check(*factory->LoadSession(path));
  }
}

TEST_F(SessionFileTest, NewSessionSavesReplaceAndAll) {
  auto session = NewSession("TableToTable");
  session->SaveToFile(dir.File("new.uld"));
  // Replace is written as 1 in a table file. UpdateKey is not written at all for a Replace
  // session.
  EXPECT_EQ(ValueOf(dir.File("new.uld"), "LoadType"), "1");
  EXPECT_EQ(ValueOf(dir.File("new.uld"), "LoadRowsType"), "All");
  EXPECT_EQ(ValueOf(dir.File("new.uld"), "UpdateKey"), "<missing>");
  // A new session writes ErrorsToAllow=0, while a file without the key loads 50.
  EXPECT_EQ(ValueOf(dir.File("new.uld"), "ErrorsToAllow"), "0");
  EXPECT_FALSE(session->IsChanged());
  // A change to a persistent value after saving marks the session changed again.
  session->MiscOptions().ErrorsToAllow = 9;
  EXPECT_TRUE(session->IsChanged());
}

TEST_F(SessionFileTest, SavingKeepsABackupOtherSectionsAndTheEncoding) {
  std::string path = dir.File("shared.uld");
  // This file comes from another program: it has a leading comment, a foreign section and an
  // unknown key in Load.
  std::string original =
      "; written by another program\r\n[Other]\r\nkeep=me\r\n[Load]\r\nConvertType=TableToTable\r\nCustom=x\r\n";
  // The file is stored in UTF-16LE so that the test can check whether saving keeps the encoding.
  WriteBytes(path, EncodeText(original, TextEncoding::Utf16LE));
  auto session = factory->LoadSession(path);
  // é is written as its UTF-8 bytes and must survive the save in UTF-16LE.
  TableDest(*session).TableOptions.DestTable = "t\xC3\xA9";
  session->SaveToFile(path);

  // The backup holds exactly the bytes the file had before the save.
  EXPECT_EQ(ReadBytes(path + ".bak"), EncodeText(original, TextEncoding::Utf16LE));
  DecodedText saved = DecodeText(ReadBytes(path));
  // The save keeps the encoding, the foreign section, the unknown key and the leading comment.
  EXPECT_EQ(saved.encoding, TextEncoding::Utf16LE);
  IniDocument document(saved.text);
  EXPECT_EQ(document.ReadString("Other", "keep", ""), "me");
  EXPECT_EQ(document.ReadString("Load", "Custom", ""), "x");
  EXPECT_EQ(document.ReadString("Load", "DestTable", ""), "t\xC3\xA9");
  EXPECT_TRUE(StartsText("; written by another program", saved.text));
}

TEST_F(SessionFileTest, RecentFilesKeepTenNewestFirst) {
  auto session = NewSession("TableToTable");
  // Worked: s0 to s11 are saved and then s5 again. s5 moves to the front and is not listed twice,
  // so the list is s5, s11, s10 down to s6, then s4, s3, s2. s1 and s0 fall out of the ten.
  for (int i = 0; i < 12; ++i) session->SaveToFile(dir.File("s" + std::to_string(i) + ".uld"));
  session->SaveToFile(dir.File("s5.uld"));
  auto recent = session->RecentFiles();
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent[0], dir.File("s5.uld"));
  EXPECT_EQ(recent[1], dir.File("s11.uld"));
  EXPECT_EQ(recent[9], dir.File("s2.uld"));
  // Another kind keeps its own list.
  EXPECT_TRUE(NewSession("QueryToTable")->RecentFiles().empty());
}

TEST_F(SessionFileTest, RecognisesSessionFilesByExactExtension) {
  EXPECT_TRUE(factory->IsSessionFile("a.uld"));
  EXPECT_TRUE(factory->IsSessionFile("/x/y/a.ula"));
  // IsSessionFile compares the extension exactly, so ".ULD" and a ".bak" after the extension are
  // not session files.
  EXPECT_FALSE(factory->IsSessionFile("a.ULD"));
  EXPECT_FALSE(factory->IsSessionFile("a.uld.bak"));
  // ConvertTypeOfExtension, unlike IsSessionFile, accepts the extension in capitals.
  EXPECT_EQ(factory->ConvertTypeOfExtension(".ULD"), "TableToTable");
  EXPECT_EQ(factory->GetSessionFileSetting("TableSetToTable").RegistrySubKey, "SimilarTablesSessions");
}

// Every bad file ends in an error that names the file and the key, and leaves the file as it was.
TEST_F(SessionFileTest, MalformedFilesFailClearly) {
  // This is a 10 MiB value for the huge-line case, where the message must still stay short.
  std::string huge(10 * 1024 * 1024, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> messageParts;
  } cases[] = {
      {"few-parts.uld", "[Load]\nConvertType=TableToTable\nDestFields=a;int\n",
       {"TTableDestOptions.LoadFromFile, Parse Fields Error.", "key \"DestFields\"", "few-parts.uld"}},
      {"bad-column.uld", "[Load]\nConvertType=TableToTable\nColumns=1|two\n",
       {"'two' is not a valid integer value", "key \"Columns\"", "bad-column.uld"}},
      {"huge-line.uld", "[Load]\nConvertType=TableToTable\nColumns=" + huge + "\n",
       {"is not a valid integer value", "key \"Columns\"", "huge-line.uld"}},
      {"unknown.txt", "[Load]\nDestTable=t\n",
       {"GetSourceTypeClass Result Empty Error SourceType/ClassType: /SourceOptions", "unknown.txt"}},
      {"binary.uld", std::string("\x7f" "ELF\x02\x01\x01\0\0\0garbage", 17), {"is not a session file", "binary.uld"}},
      {"missing.uld", "", {"Cannot open session file", "missing.uld"}},
      // A row window without rows to load would convert the rows meant to be skipped.
      {"no-rows.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=Part\nLoadRows=0\nSkipRows=5\n",
       {"LoadRows of 1 or more", "key \"LoadRows\"", "no-rows.uld"}},
      {"negative-rows.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=part\nLoadRows=-3\n",
       {"LoadRows of 1 or more", "key \"LoadRows\"", "negative-rows.uld"}},
      {"word-rows.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=PART\nLoadRows=ten\n",
       {"'ten' is not a valid integer value", "key \"LoadRows\"", "word-rows.uld"}},
      {"missing-rows.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=Part\nSkipRows=2\n",
       {"LoadRows of 1 or more", "key \"LoadRows\"", "missing-rows.uld"}},
      {"negative-skip.uld", "[Load]\nConvertType=TableToTable\nLoadRowsType=Part\nLoadRows=2\nSkipRows=-1\n",
       {"SkipRows cannot be negative", "key \"SkipRows\"", "negative-skip.uld"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    // missing.uld is never written, so LoadSession meets no file.
    if (std::string(c.name) != "missing.uld") WriteBytes(path, c.text);
    try {
      factory->LoadSession(path);
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& error) {
      std::string message = error.what();
      // The message stays under 1000 bytes even when the bad value is 10 MiB long.
      EXPECT_LT(message.size(), 1000u);
      for (const auto& part : c.messageParts) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // A failed load must not rewrite the file. The missing file is skipped because it does not
    // exist.
    if (FileExists(path)) {
      EXPECT_EQ(ReadBytes(path), c.text);
    }
  }
}

TEST_F(SessionFileTest, AFailedSaveLeavesTheFileAsItWas) {
  std::string path = dir.File("keep.uld");
  const std::string before = "[Load]\nConvertType=TableToTable\nDestTable=old\n";
  WriteBytes(path, before);
  auto session = FilledSession("TableToTable");
  // "not a number" cannot be turned into a one-based column index, so writing the session fails.
  session->SourceSetOptions().SourceOptions().SelectedColumns.push_back("not a number");
  EXPECT_THROW(session->WriteToFile(path), std::runtime_error);
  // The failed write leaves the existing file's bytes as they were.
  EXPECT_EQ(ReadBytes(path), before);
  // A folder that does not exist makes the write fail.
  EXPECT_THROW(session->WriteToFile(dir.File("no/such/folder/x.uld")), std::runtime_error);
}

TEST_F(SessionFileTest, ColumnNamesComeBackAsWrittenOrAreRefused) {
  // Blanks, tabs, "=", "+", "," and braces inside names survive a save and load; a name that the
  // "|" and ";" lists cannot carry is refused when the session is written, naming the key.
  const std::vector<std::string> names = {"a,b", "e=f", "g+h", "i{j}", "k\tl", "m n", "\xC3\xBC"};
  auto session = NewSession("TableToTable");
  TSourceOptions& source = session->SourceSetOptions().SourceOptions();
  TTableDestOptions& dest = TableDest(*session);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name gets its own origin index, so the source list and the destination list both hold
    // all seven names.
    source.AddSelectedColumn(static_cast<int>(i), names[i]);
    dest.AddField({names[i], "", "NULL", false});
  }
  const std::string path = dir.File("names.uld");
  session->WriteToFile(path);
  auto loaded = factory->LoadSession(path);
  EXPECT_EQ(loaded->SourceSetOptions().SourceOptions().SelectedColumnNames, names);
  EXPECT_EQ(TableDest(*loaded).DestFieldNames, names);

  struct Case {
    const char* name;
    bool source;  // the name is a selected source column, else a destination field
    const char* key;
  };
  // '|' separates the entries of both lists, ';' separates the parts of a DestFields entry, and a
  // line break would end the ini line. A name holding any of these is refused.
  for (const Case& c : {Case{"x|y", true, "SelectedColumnNames"}, Case{"x|y", false, "DestFields"},
                        Case{"x;y", false, "DestFields"}, Case{"x\ny", false, "DestFields"}}) {
    SCOPED_TRACE(c.name);
    // A new session is used for each name, so the error can come only from that one name.
    auto refused = NewSession("TableToTable");
    if (c.source) {
      refused->SourceSetOptions().SourceOptions().AddSelectedColumn(0, c.name);
    } else {
      TableDest(*refused).AddField({c.name, "", "NULL", false});
    }
    try {
      refused->WriteToFile(dir.File("refused.uld"));
      ADD_FAILURE() << "written";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("cannot be kept in a session file")), std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find(std::string("key \"") + c.key + "\""), std::string::npos) << error.what();
    }
  }
}

TEST_F(SessionFileTest, SetSessionsWriteTheirKeysInOrder) {
  const std::vector<std::string> nToOne = {
      "ConvertType", "SourceType", "DestType", "SourceStoreType", "SourceSchema", "ShowViews", "SelectedItems",
      "Columns", "SelectedColumnNames", "MapColumns", "SourceTable", "DestSchema", "DestTable", "LoadType",
      "SaveToSqlFile", "SqlToSqlEncoding", "DestFields", "LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow",
      "LogFile"};
  const std::vector<std::string> nToN = {
      "ConvertType", "SourceType", "DestType", "SourceStoreType", "SourceSchema", "ShowViews", "SelectedItems",
      "Columns", "SelectedColumnNames", "MapColumns", "SourceTable", "DestSchema", "LoadType", "TableMaps",
      "FieldsMaps", "LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow", "LogFile"};
  struct Case {
    const char* convertType;
    const char* file;
    const std::vector<std::string>& keys;
  } cases[] = {{"TableSetToTable", "n1.uls", nToOne}, {"TableSetToTableSet", "nn.ula", nToN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.convertType);
    auto session = NewSession(c.convertType);
    auto& sourceSet = dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions());
    auto& choice = dynamic_cast<TSchemaChoiceOptions&>(sourceSet.Choice());
    choice.SchemaOptions.SourceSchema = "old";
    choice.ItemsOptions.SelectedItems = {"orders", "order lines", "odd\"name"};
    // The test selects the first item before changing the schema, so the save must take the schema
    // from the choice and not from what was set up when the item was selected.
    sourceSet.SelectItem(0, true);  // as the wizard does once the tables are chosen
    choice.SchemaOptions.SourceSchema = "main";  // changed afterwards: the file must keep this one
    if (auto* nn = dynamic_cast<TNToNItemMapOptions*>(&session->ItemMapOptions())) {
      // The second table is mapped to one that is to be created.
      nn->Items = {{true, "orders", "orders"}, {true, "order lines", std::string(kToBeCreated)}};
      // FieldsMaps is keyed by the source table's name.
      nn->DestColumnOptions().FieldsMaps.Set("orders", "-1;id;id;;0|0;tmp;;;0");
      auto& destSet = dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions());
      destSet.Contain().SchemaOptions.DestSchema = "dbo";
      destSet.Contain().BatchOptions.LoadType = "Append";
    } else {
      TableDest(*session).TableOptions.DestTable = "all_orders";
    }
    std::string path = dir.File(c.file);
    session->SaveToFile(path);
    EXPECT_EQ(KeysOf(path), c.keys);
    // Worked: the blank in "order lines" forces quotes. odd"name is quoted too, and its inner
    // quote is doubled, giving "odd""name".
    EXPECT_EQ(ValueOf(path, "SelectedItems"), "orders,\"order lines\",\"odd\"\"name\"");
    auto loaded = factory->LoadSession(path);
    EXPECT_TRUE(loaded->Equals(*session));
    // After loading, the current source item is the first selected table.
    EXPECT_EQ(loaded->SourceSetOptions().SourceOptions().ItemName, "orders");
    EXPECT_EQ(ValueOf(path, "SourceSchema"), "main");
  }
}

TEST_F(SessionFileTest, ReadsSetSessionFiles) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(TConvertSession&)> check;
  } cases[] = {
      {"quoted.uls", "[Load]\nConvertType=TableSetToTable\nSelectedItems=\"a b\",c\nColumns=1\n",
       [](TConvertSession& s) {
         auto& set = dynamic_cast<TNItemSourceSetOptions&>(s.SourceSetOptions());
         // The quoted "a b" is one name, and Columns=1 gives the index "0".
         EXPECT_EQ(set.Choice().Items(), (std::vector<std::string>{"a b", "c"}));
         EXPECT_EQ(s.ItemCount(), 2);
         EXPECT_EQ(set.ItemOptions().SelectedColumns, std::vector<std::string>{"0"});
       }},
      {"unquoted.uls", "[Load]\nConvertType=TableSetToTable\nSelectedItems=a b,c\n",
       [](TConvertSession& s) { EXPECT_EQ(s.ItemCount(), 3); }},
      {"hashes.ula", "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a,b\nTableMaps=-1#a#a|0#b#b\nLoadType=1\n",
       [](TConvertSession& s) {
         auto& map = dynamic_cast<TNToNItemMapOptions&>(s.ItemMapOptions());
         // The TableMaps entries use '#', and b has the flag 0, so only a becomes an item. In a
         // .ula file, LoadType=1 is Append.
         EXPECT_EQ(map.Items, (std::vector<TItemMapItem>{{true, "a", "a"}}));
         EXPECT_EQ(s.ItemCount(), 1);
         auto& dest = dynamic_cast<TNItemDestSetOptions&>(s.DestSetOptions());
         EXPECT_EQ(dest.Contain().BatchOptions.LoadType, "Append");
       }},
      // Without "MapColumns=" anywhere the item keys of a tables-to-tables file are not read.
      {"no-map.ula", "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a\nTableMaps=-1;a;x\nColumns=2\n",
       [](TConvertSession& s) { EXPECT_TRUE(s.SourceSetOptions().SourceOptions().SelectedColumns.empty()); }},
      {"map.ula",
       "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a\nTableMaps=-1;a;x\nColumns=2\nMapColumns=1\n"
       "LoadType=Struct Only\nFieldsMaps=\"a=-1;id;id;;0\"\n",
       [](TConvertSession& s) {
         // With MapColumns=1 present, Columns=2 is read as the index "1".
         EXPECT_EQ(s.SourceSetOptions().SourceOptions().SelectedColumns, std::vector<std::string>{"1"});
         auto& map = dynamic_cast<TNToNItemMapOptions&>(s.ItemMapOptions());
         // The quoted FieldsMaps value loses its outer quotes when read.
         EXPECT_EQ(map.DestColumnOptions().FieldsMaps.Value("a"), "-1;id;id;;0");
         auto& dest = dynamic_cast<TNItemDestSetOptions&>(s.DestSetOptions());
         EXPECT_EQ(dest.Contain().BatchOptions.LoadType, "Struct Only");
       }},
      // The source tables come from the item map when no list is stored.
      {"from-maps.ula", "[Load]\nConvertType=TableSetToTableSet\nTableMaps=-1;p;p|-1;q;r\n",
       [](TConvertSession& s) {
         auto& set = dynamic_cast<TNItemSourceSetOptions&>(s.SourceSetOptions());
         // The sources come from the tables' source parts, p and q, and not from the destination
         // r.
         EXPECT_EQ(set.Choice().Items(), (std::vector<std::string>{"p", "q"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(c.name);
    WriteBytes(path, c.text);
    c.check(*factory->LoadSession(path));
  }
}

TEST_F(SessionFileTest, MalformedSetSessionsFailClearly) {
  struct Case {
    const char* name;
    const char* text;
    // The expected messages show that a set of tables without SelectedItems fails on an empty
    // list, and that a tables-to-tables file without TableMaps fails reading a flag from nothing.
    std::vector<std::string> messageParts;
  } cases[] = {
      {"no-items.uls", "[Load]\nConvertType=TableSetToTable\n",
       {"List index out of bounds (0)", "key \"SelectedItems\"", "no-items.uls"}},
      {"bad-flag.ula", "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a\nTableMaps=yes;a;a\n",
       {"'yes' is not a valid Boolean value", "key \"TableMaps\"", "bad-flag.ula"}},
      {"no-maps.ula", "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a\n",
       {"is not a valid Boolean value", "key \"TableMaps\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.File(c.name), c.text);
    try {
      factory->LoadSession(dir.File(c.name));
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& error) {
      for (const auto& part : c.messageParts) EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
  }
}

TEST_F(SessionFileTest, SimilarTablesShareOneDestination) {
  std::string path = dir.File("abc.uls");
  WriteBytes(path, "[Load]\nConvertType=TableSetToTable\nSelectedItems=a,b,c\nDestTable=all\nLoadType=1\n");
  auto session = factory->LoadSession(path);
  ASSERT_EQ(session->ItemCount(), 3);
  std::vector<std::tuple<std::string, bool, bool>> seen;
  for (int i = 0; i < session->ItemCount(); ++i) {
    // ConfigOne sets the session up for item i. The destination options then tell that item's
    // place in the set.
    session->ConfigOne(i);
    TDestOptions& dest = session->DestSetOptions().DestOptions();
    EXPECT_TRUE(dest.IsPartOfSet);
    seen.emplace_back(session->SourceSetOptions().SourceOptions().ItemName, dest.IsFirstOfSet, dest.IsLastOfSet);
  }
  // Only a is marked first and only c last, while all three share the destination "all".
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, bool>>{
                      {"a", true, false}, {"b", false, false}, {"c", false, true}}));
}

// Stands in for the table-building module, which installs the real creation.
class RecordingTableCreation : public TDestTableCreation {
 public:
  // These are static so the test can read what the instance made by the installed maker recorded.
  static inline std::vector<std::string> created;
  static inline int pendingRuns = 0;
  std::string CreateFromSource(TSourceOptions& source, const std::string& schema, const std::string& table) override {
    created.push_back(schema + "." + table + " from " + source.ItemName);
    // The returned name is the one the session records in its map. Here it is the name it was
    // given, unchanged.
    return table;
  }
  void RunPendingStatements() override { ++pendingRuns; }
};

TEST_F(SessionFileTest, TablesToTablesCreatesMissingTablesAndRecordsTheirMaps) {
  // The recording maker is installed for this test only, and the last line removes it again.
  SetDestTableCreationMaker([](TRunContext*) { return std::make_unique<RecordingTableCreation>(); });
  // The list is static, so it is cleared before use.
  RecordingTableCreation::created.clear();
  std::string path = dir.File("all.ula");
  WriteBytes(path,
             "[Load]\nConvertType=TableSetToTableSet\nSelectedItems=a,\"b/c\"\nDestSchema=dbo\nLoadType=Replace\n"
             "TableMaps=-1;a;To Be Created|0;x;x|-1;b/c;To Be Created\n");
  auto session = factory->LoadSession(path);
  ASSERT_EQ(session->ItemCount(), 2);
  session->ConfigOne(1);
  // The table is created once item 1 is set up and converted. The expected "dbo.b_c" shows that
  // the '/' in "b/c" has already become '_' in the name passed to creation.
  session->AfterConvertOne(1);
  EXPECT_EQ(RecordingTableCreation::created, std::vector<std::string>{"dbo.b_c from b/c"});
  EXPECT_EQ(RecordingTableCreation::pendingRuns, 1);
  auto& map = dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions());
  // Both the map and the item's destination take the created name, b_c.
  EXPECT_EQ(map.Items[1].DestItem, "b_c");
  auto& dest = dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ItemOptions();
  EXPECT_EQ(dest.TableOptions.DestTable, "b_c");
  EXPECT_EQ(dest.TableOptions.LoadType, "Replace");
  // After creation the map also holds a columns entry for b/c.
  EXPECT_TRUE(map.DestColumnOptions().FieldsMaps.Has("b/c"));
  // There are only two items, so index 2 is refused.
  EXPECT_THROW(session->ConfigOne(2), std::runtime_error);
  SetDestTableCreationMaker(nullptr);
}

TEST(FieldsMapString, ReadsAndWritesOneItemsColumns) {
  TTableSourceOptions source;
  TTableDestOptions dest;
  // Each entry is flag;source;destination;date format;flagged. Worked: id (flag -1) is at origin
  // 0, tmp (flag 0) is at 1 and is skipped, and born (flag -1) is at 2, giving the selection
  // "0","2". The last part, "true", puts born_at into FlaggedFields.
  TFieldsMapStringTranslator::FromMapString("-1;id;id;;0|0;tmp;;;0|-1;born;born_at;yyyy-mm-dd;true", source, dest);
  EXPECT_EQ(source.SelectedColumns, (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(source.SelectedColumnNames, (std::vector<std::string>{"id", "born"}));
  EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"id", "born_at"}));
  EXPECT_EQ(dest.FlaggedFields, std::vector<std::string>{"born_at"});
  // An empty map string is refused and is not read as an empty mapping.
  EXPECT_THROW(TFieldsMapStringTranslator::FromMapString("", source, dest), std::runtime_error);

  source.OriginColumnNames = {"id", "tmp", "born"};
  source.SelectedColumns = {"0", "2"};
  dest.ClearFields();
  dest.AddField({"id", "", "", false});
  dest.AddField({"x", "", "", false});
  dest.AddField({"born", "yyyy-mm-dd", "", false});
  // Worked: every origin column gets an entry. tmp at origin 1 is not selected, so it is written
  // with 0 and an empty destination. Origins 0 and 2 pair with the destination fields at the same
  // positions, id and born, so x at position 1 is left out. The flagged part is written as 0.
  EXPECT_EQ(TFieldsMapStringTranslator::ToMapString(source, dest), "-1;id;id;;0|0;tmp;;;0|-1;born;born;yyyy-mm-dd;0");
}

TEST(QuotedCommaList, RoundTripsAwkwardNames) {
  const std::vector<std::string> names = {"plain", "with blank", "comma,inside", "quote\"inside", "", "tab\there"};
  // Empty names, quotes, commas and tabs all survive the round trip.
  EXPECT_EQ(SplitQuotedCommaList(JoinQuotedCommaList(names)), names);
  // Unquoted entries lose their blanks. An empty entry between commas, and one after a trailing
  // comma, each give an empty name.
  EXPECT_EQ(SplitQuotedCommaList("  a , b,,c,"), (std::vector<std::string>{"a", "b", "", "c", ""}));
  // The empty string gives no names at all, not one empty name.
  EXPECT_TRUE(SplitQuotedCommaList("").empty());
}

}  // namespace
}  // namespace quarrow

namespace quarrow {
namespace {

TEST(FieldsMapString, AutomaticMappingByNameThenPosition) {
  struct Case {
    std::vector<std::string> source;
    std::vector<std::string> dest;
    std::vector<std::string> selected;  // source column indexes
    std::vector<std::string> fields;
  };
  // Worked: in the first case, id matches exactly, a.b matches a_b with its separator flattened,
  // Name matches name by letter case, and x takes y by position because both sides have four
  // names. In the second case the counts differ, so extra is left out and the fields follow source
  // order, id then c_d. In the third, the exact ID wins over id.
  const Case cases[] = {
      // exact, flattened separators, letter case, and the last one by position (equal counts)
      {{"id", "a.b", "Name", "x"}, {"id", "a_b", "name", "y"}, {"0", "1", "2", "3"}, {"id", "a_b", "name", "y"}},
      // counts differ: an unmatched column is left out
      {{"id", "extra", "c:d"}, {"c_d", "id"}, {"0", "2"}, {"id", "c_d"}},
      // exact wins over letter case
      {{"ID"}, {"id", "ID"}, {"0"}, {"ID"}},
  };
  for (const Case& c : cases) {
    TTableSourceOptions source;
    TTableDestOptions dest;
    source.OriginColumnNames = c.source;
    // MapByNames fills both the source selection and the destination fields from the destination
    // names.
    TFieldsMapStringTranslator::MapByNames(c.dest, source, dest);
    EXPECT_EQ(source.SelectedColumns, c.selected);
    EXPECT_EQ(dest.DestFieldNames, c.fields);
    EXPECT_EQ(dest.NullValues.Count(), 0u);  // no NULLIF text of its own: a text "NULL" stays text
  }
}

}  // namespace
}  // namespace quarrow
