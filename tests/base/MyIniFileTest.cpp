#include "base/UMyIniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/TextEncoding.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(MyIniFile, WritingAKeyKeepsCommentsForeignSectionsAndOtherLines) {
  TempDir dir;
  std::string path = dir.File("s.uld");
  WriteBytes(path,
             "; made by hand\n"
             "[Load]\n"
             "SourceTable=orders\n"
             "  ; keep me\n"
             "LoadType=Append\n"
             "\n"
             "[SourceDB]\n"
             "sqlite_database=/data/a.db\n");
  TMyIniFile ini(path);
  ini.WriteString("load", "LOADTYPE", "Upsert");
  ini.WriteString("Load", "ErrorsToAllow", "5");
  EXPECT_EQ(ReadBytes(path),
            "; made by hand\n"
            "[Load]\n"
            "SourceTable=orders\n"
            "  ; keep me\n"
            "LoadType=Upsert\n"
            "ErrorsToAllow=5\n"
            "\n"
            "[SourceDB]\n"
            "sqlite_database=/data/a.db\n");
}

TEST(MyIniFile, NamesMatchInAnyCaseAndValuesAreTrimmedAndUnquoted) {
  TempDir dir;
  std::string path = dir.File("a.ini");
  WriteBytes(path, "[Main]\n  Key One =  value 1  \nquoted=\"  padded \"\nsingle='x'\nlonely\n");
  TMyIniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"main", "key one", "value 1"}, {"MAIN", "KEY ONE", "value 1"}, {"Main", "quoted", "  padded "},
      {"Main", "single", "x"},        {"Main", "lonely", "dflt"},     {"Other", "key one", "dflt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.ReadSection("MAIN"), (std::vector<std::string>{"Key One", "quoted", "single"}));
}

TEST(MyIniFile, KeepsTheEncodingOfTheFile) {
  struct Case {
    TextEncoding encoding;
    const char* name;
  } cases[] = {{TextEncoding::Utf8, "utf8"},
               {TextEncoding::Utf8Bom, "utf8-bom"},
               {TextEncoding::Utf16LE, "utf16le"},
               {TextEncoding::Utf16BE, "utf16be"}};
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir.File("u.ini");
    WriteBytes(path, EncodeText("[Load]\r\nSourceTable=Bestellungen_\xC3\xBC\r\n", c.encoding));
    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Load", "SourceTable", ""), "Bestellungen_\xC3\xBC") << c.name;
    ini.WriteString("Load", "Dest", "\xE6\x95\xB0\xE6\x8D\xAE \xF0\x9F\x98\x80");  // CJK and an emoji
    EXPECT_EQ(ReadBytes(path),
              EncodeText("[Load]\r\nSourceTable=Bestellungen_\xC3\xBC\r\nDest=\xE6\x95\xB0\xE6\x8D\xAE "
                         "\xF0\x9F\x98\x80\r\n",
                         c.encoding))
        << c.name;
    TMyIniFile reread(path);
    EXPECT_EQ(reread.ReadString("Load", "Dest", ""), "\xE6\x95\xB0\xE6\x8D\xAE \xF0\x9F\x98\x80") << c.name;
  }
}

// A session saved on Windows in the ANSI code page: read as Windows-1252, written back so while
// every character fits, else as UTF-16 with a byte-order mark (which Windows reads as well).
TEST(MyIniFile, FilesThatAreNotUtf8AreWindows1252) {
  TempDir dir;
  std::string path = dir.File("w.uld");
  WriteBytes(path, "[Load]\r\nSourceTable=Bestellungen_\xFC\r\nNote=\x93quoted\x94\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Load", "SourceTable", ""), "Bestellungen_\xC3\xBC");
  EXPECT_EQ(ini.ReadString("Load", "Note", ""), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(ini.Encoding(), TextEncoding::Windows1252);

  ini.WriteString("Load", "DestTable", "Stra\xC3\x9F" "e_\xE2\x82\xAC");
  EXPECT_EQ(ReadBytes(path), "[Load]\r\nSourceTable=Bestellungen_\xFC\r\nNote=\x93quoted\x94\r\nDestTable=Stra\xDF" "e_\x80\r\n");

  ini.WriteString("Load", "DestTable", "\xE6\x95\xB0\xE6\x8D\xAE");
  EXPECT_EQ(ReadBytes(path), EncodeText("[Load]\r\nSourceTable=Bestellungen_\xC3\xBC\r\nNote=\xE2\x80\x9Cquoted\xE2\x80\x9D\r\n"
                                        "DestTable=\xE6\x95\xB0\xE6\x8D\xAE\r\n",
                                        TextEncoding::Utf16LE));
  TMyIniFile reread(path);
  EXPECT_EQ(reread.ReadString("Load", "DestTable", ""), "\xE6\x95\xB0\xE6\x8D\xAE");
  EXPECT_EQ(reread.ReadString("Load", "SourceTable", ""), "Bestellungen_\xC3\xBC");
}

TEST(MyIniFile, NewFileIsUtf8WithoutByteOrderMarkAndLineFeeds) {
  TempDir dir;
  std::string path = dir.File("new.ini");
  TMyIniFile ini(path);
  ini.WriteString("Load", "A", "1");
  ini.WriteString("Other", "B", "2");
  EXPECT_EQ(ReadBytes(path), "[Load]\nA=1\n\n[Other]\nB=2\n");
}

TEST(MyIniFile, ValuesOfThreeHundredThousandCharactersReadBackWhole) {
  TempDir dir;
  std::string path = dir.File("long.ulq");
  std::string value(300000, 'x');
  for (size_t i = 0; i < value.size(); i += 997) value[i] = static_cast<char>('a' + i % 26);
  TMyIniFile(path).WriteString("Load", "SQL", value);
  EXPECT_EQ(TMyIniFile(path).ReadString("Load", "SQL", ""), value);
}

TEST(MyIniFile, SeesChangesMadeByAnotherWriter) {
  TempDir dir;
  std::string path = dir.File("shared.ini");
  TMyIniFile first(path);
  TMyIniFile second(path);
  first.WriteString("S", "A", "1");
  EXPECT_EQ(second.ReadString("S", "A", ""), "1");
  second.WriteString("S", "B", "2");
  first.WriteString("S", "C", "3");
  EXPECT_EQ(ReadBytes(path), "[S]\nA=1\nB=2\nC=3\n");
}

TEST(MyIniFile, WithoutAFileNameTheKeysLiveInMemoryOnly) {
  TempDir dir;
  // Run from the test's folder: a write to disk would land here.
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.Path());
  TMyIniFile ini("");
  ini.WriteString("Load", "SourceTable", "orders");
  ini.WriteInteger("Load", "LoadType", 3);
  {
    TIniUpdateScope scope(ini);
    ini.WriteString("Load", "UpdateKey", "id");
  }
  EXPECT_EQ(ini.ReadString("load", "sourcetable", ""), "orders");
  EXPECT_EQ(ini.ReadInteger("Load", "LoadType", 0), 3);
  EXPECT_EQ(ini.ReadString("Load", "UpdateKey", ""), "id");
  EXPECT_EQ(ini.ReadSection("Load").size(), 3u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  std::filesystem::current_path(before);
}

TEST(MyIniFile, IntegersFallBackOnMalformedValues) {
  TempDir dir;
  std::string path = dir.File("n.ini");
  WriteBytes(path, "[N]\ngood=200\nneg=-7\nhex=$1F\nbad=12abc\nempty=\nhuge=99999999999\n");
  TMyIniFile ini(path);
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"good", 200}, {"neg", -7}, {"hex", 31}, {"bad", 50}, {"empty", 50}, {"huge", 50}, {"none", 50}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 50), c.expected) << c.key;
}

TEST(MyIniFile, DeletesKeysAndErasesSections) {
  TempDir dir;
  std::string path = dir.File("d.ini");
  WriteBytes(path, "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nw=4\n");
  TMyIniFile ini(path);
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(ReadBytes(path), "[A]\ny=2\n[a]\nw=4\n");
}

TEST(MyIniFile, RefusesValuesWithLineBreaksInsteadOfSplittingTheKey) {
  TempDir dir;
  TMyIniFile ini(dir.File("b.ini"));
  EXPECT_THROW(ini.WriteString("S", "K", "one\ntwo"), std::invalid_argument);
}

}  // namespace
}  // namespace quarrow
