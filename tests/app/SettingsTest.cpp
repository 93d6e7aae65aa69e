#include <gtest/gtest.h>

#include "app/UAppSettings.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/ULoadSettings.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

TEST(ConfigIni, ReadBufferAndDefaultFieldTypeRules) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no config.ini at all
    int readBuffer;
    int fetchRows;
    const char* defaultFieldType;
    bool atomicReplace = false;
  } cases[] = {
      {"missing file", nullptr, 50, 50, ""},
      {"empty file", "", 50, 50, ""},
      {"DBRead 50 defers to Unload", "[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=500\n", 500, 500, ""},
      {"DBRead missing defers to Unload", "[Unload]\nReadBuffer=120\n", 120, 120, ""},
      {"DBRead wins otherwise", "[DBRead]\nReadBuffer=200\n[Unload]\nReadBuffer=500\n", 200, 200, ""},
      {"malformed is default", "[DBRead]\nReadBuffer=lots\n", 50, 50, ""},
      {"zero is clamped", "[DBRead]\nReadBuffer=0\n", 0, 50, ""},
      {"too large is clamped", "[DBRead]\nReadBuffer=70000\n", 70000, 50, ""},
      {"upper bound kept", "[DBRead]\nreadbuffer=65535\n", 65535, 65535, ""},
      {"field type", "[dbimport]\nDefaultFieldType=nvarchar(200)\n", 50, 50, "nvarchar(200)"},
      {"atomic replace", "[DBImport]\nAtomicReplace=1\n", 50, 50, "", true},
      {"atomic replace off", "[DBImport]\nAtomicReplace=0\n", 50, 50, ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string path = dir.File("config.ini");
    if (c.content != nullptr) test::WriteBytes(path, c.content);
    TDBReadSettings read;
    read.LoadFromFile(path);
    TDBImportSettings import;
    import.LoadFromFile(path);
    EXPECT_EQ(read.ReadBuffer, c.readBuffer) << c.name;
    EXPECT_EQ(read.FetchRows(), c.fetchRows) << c.name;
    EXPECT_EQ(import.DefaultFieldType, c.defaultFieldType) << c.name;
    EXPECT_EQ(import.AtomicReplace, c.atomicReplace) << c.name;
  }
}

TEST(ConfigIni, InvalidTextFailsUnlessCp1252IsChosen) {
  struct Case {
    const char* content;
    bool cp1252;
  } cases[] = {
      {"", false},
      {"[DBImport]\nInvalidText=fail\n", false},
      {"[DBImport]\nInvalidText=cp1252\n", true},
      {"[dbimport]\ninvalidtext= CP1252 \n", true},
      {"[DBImport]\nInvalidText=latin1\n", false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string path = dir.File("config.ini");
    test::WriteBytes(path, c.content);
    TDBImportSettings import;
    import.LoadFromFile(path);
    EXPECT_EQ(import.ReadsInvalidTextAsCp1252(), c.cp1252) << c.content;
  }
}

TEST(ConfigIni, BulkCopyGoesStraightInUnlessTurnedOff) {
  const std::pair<const char*, bool> cases[] = {
      {"", true}, {"[DBImport]\nDirectBulkCopy=1\n", true}, {"[DBImport]\nDirectBulkCopy=0\n", false}};
  for (const auto& [content, direct] : cases) {
    test::TempDir dir;
    std::string path = dir.File("config.ini");
    test::WriteBytes(path, content);
    TDBImportSettings import;
    import.DirectBulkCopy = !direct;
    import.LoadFromFile(path);
    EXPECT_EQ(import.DirectBulkCopy, direct) << content;
  }
  EXPECT_TRUE(TLoadSettings().DirectBulkCopy);
}

TEST(AppSettings, FirstReadOfNotShowLaunchCreatesAnEmptyValueAndShowsTheDialog) {
  RegistryStore store;
  std::string value;
  ASSERT_FALSE(store.TryRead(kProductRegistryKey, "NotShowLaunch", value));
  TAppSettings settings;
  settings.Load();
  EXPECT_TRUE(settings.ShowLaunch);
  ASSERT_TRUE(store.TryRead(kProductRegistryKey, "NotShowLaunch", value));
  EXPECT_EQ(value, "");
}

TEST(AppSettings, NotShowLaunchRoundTrip) {
  struct Case {
    const char* stored;
    bool showLaunch;
  } cases[] = {{"-1", false}, {"0", true}, {"1", false}, {"garbage", true}, {"", true}};
  for (const auto& c : cases) {
    WriteRegString(kProductRegistryKey, "NotShowLaunch", c.stored);
    TAppSettings settings;
    settings.Load();
    EXPECT_EQ(settings.ShowLaunch, c.showLaunch) << c.stored;
  }
  TAppSettings settings;
  settings.ShowLaunch = false;
  settings.Save();
  EXPECT_EQ(ReadRegString(kProductRegistryKey, "NotShowLaunch"), "-1");
  settings.ShowLaunch = true;
  settings.Save();
  EXPECT_EQ(ReadRegString(kProductRegistryKey, "NotShowLaunch"), "0");
}

}  // namespace
}  // namespace quarrow
