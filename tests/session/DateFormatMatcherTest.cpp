// The date format matcher the field map asks: which fields take a format, the formats it offers
// and its guess from a column's sample values.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/UClassRegistrations.h"
#include "db/UFieldTypes.h"
#include "engine/UTableStruct.h"
#include "session/UDateFormatMatcher.h"
#include "session/UTableDestOptions.h"

namespace quarrow {
namespace {

class DateFormatMatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    table.SetDBKind("MsSql");
    table.FieldKinds = {{"id", TFieldType::Integer}, {"born", TFieldType::DateTime}, {"at", TFieldType::Time}};
  }
  TTableStruct table;
};

TEST_F(DateFormatMatcherTest, ADestinationWithoutParserOffersNothing) {
  TDateFormatMatcher none;
  EXPECT_TRUE(none.KnownFormats().empty());
  EXPECT_EQ(none.GuessFormat("born", 0, {{"2020-01-02"}}), "");
  const TDateFormatChoices choices = TakeDateFormatChoices(none, {"born"}, {{"2020-01-02"}});
  EXPECT_TRUE(choices.Formats.empty());
  EXPECT_EQ(choices.Guess("born", 0), "");
}

TEST_F(DateFormatMatcherTest, OffersTheParsersFormatsOnceEachAutoDetectFirst) {
  TTableDateFormatMatcher matcher(table);
  const std::vector<std::string> formats = matcher.KnownFormats();
  ASSERT_GT(formats.size(), 20u);
  EXPECT_EQ(formats.front(), "Auto Detect");
  EXPECT_EQ(std::set<std::string>(formats.begin(), formats.end()).size(), formats.size()) << "no format twice";
  EXPECT_NE(std::find(formats.begin(), formats.end(), table.DateParser().DisplayForm("yyyy-mm-dd hh24:mi:ss")),
            formats.end());
}

TEST_F(DateFormatMatcherTest, GuessesFromTheColumnsSamplesForDateFieldsOnly) {
  TTableDateFormatMatcher matcher(table);
  const TSampleRows samples = {{"1", "2001-02-03", "Ann", ""}, {"2", "", "Bo", ""}, {"3", "31/12/1999", "Cy", ""}};
  const std::string dayFirst = table.DateParser().DisplayForm("dd/mm/yyyy");
  struct Case {
    const char* field;
    size_t column;
    std::string guess;
  };
  const std::vector<Case> cases = {
      {"born", 1, dayFirst},        // the last value that tells a format
      {"BORN", 1, dayFirst},        // field names without regard to case
      {"at", 2, "Auto Detect"},     // names tell no format: the run settles it
      {"at", 3, "Auto Detect"},     // empty values neither
      {"born", 9, "Auto Detect"},   // a column past the samples
      {"id", 1, ""},                // no date field, no format
      {"missing", 1, ""},
  };
  const TDateFormatChoices choices = TakeDateFormatChoices(matcher, {"id", "born", "at"}, samples);
  EXPECT_EQ(choices.DateFields, (std::vector<std::string>{"born", "at"}));
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.GuessFormat(c.field, c.column, samples), c.guess) << c.field << " " << c.column;
    if (c.field == std::string("BORN")) continue;  // the window asks with the table's own names
    EXPECT_EQ(choices.Guess(c.field, c.column), c.guess) << c.field << " " << c.column;
  }
  EXPECT_EQ(matcher.GuessFormat("born", 1, {}), "Auto Detect") << "nothing sampled yet";
}

TEST_F(DateFormatMatcherTest, TableDestinationsMatchOnTheirTableStructure) {
  TTableDestOptions options;
  options.TableStruct().SetDBKind("MsSql");
  options.TableStruct().FieldKinds = {{"born", TFieldType::Date}};
  EXPECT_FALSE(options.DateFormatMatcher().KnownFormats().empty());
  EXPECT_TRUE(options.DateFormatMatcher().IsDateField("born"));
  EXPECT_EQ(options.DateFormatMatcher().GuessFormat("born", 0, {{"2020-01-15"}}),
            options.TableStruct().DateParser().DisplayForm("yyyy-mm-dd"));
}

}  // namespace
}  // namespace quarrow
