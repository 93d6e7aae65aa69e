// Substitution values and macros of SQL scripts: DEFINE lines give "&&name" values, the DEFINE
// lines reach the database as empty lines (keeping the line numbers), and "&name" macros outside texts and comments are found once.
#include <gtest/gtest.h>

#include "db/UDefinedValuesParser.h"

namespace quarrow {
namespace {

TEST(DefinedValuesParserTest, DefineLinesGiveValuesToTheirReferences) {
  struct Case {
    const char* script;
    const char* expected;  // after substitution, the DEFINE lines empty
  };
  const std::vector<Case> cases = {
      {"DEFINE t = users\nselect * from &&t", "\nselect * from users"},
      {"DEFINE t=users\nselect * from &&t where &&t.id = 1", "\nselect * from users where users.id = 1"},
      {"DEFINE a = 1 b= \"two words\"\nselect &&a, '&&b'", "\nselect 1, 'two words'"},
      {"DEFINE t = users\nselect * from &&tab", "\nselect * from &&tab"},
      {"select * from &&t", "select * from &&t"},
      {"  DEFINE t = x\r\nselect &&t", "\nselect x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TDefinedValuesParser parser;
    parser.Collect(c.script);
    EXPECT_EQ(WithoutDefineLines(parser.Substitute(c.script)), c.expected);
  }
}

TEST(DefinedValuesParserTest, MacrosOutsideTextsAndCommentsAreFoundOnceAndReplaced) {
  const std::string script = "select * from t where a = &x and b = '&y' -- &z\nand c = &x and d = &&w and e = &v";
  EXPECT_EQ(FindMacros(script), (std::vector<std::string>{"x", "v"}));
  EXPECT_EQ(ReplaceMacro(script, "x", "5"),
            "select * from t where a = 5 and b = '&y' -- &z\nand c = 5 and d = &&w and e = &v");
  EXPECT_EQ(ReplaceMacro("select &x, &xy", "x", ""), "select , &xy") << "an empty value is a value";
}

}  // namespace
}  // namespace quarrow
