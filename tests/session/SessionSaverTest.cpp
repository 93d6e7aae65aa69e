#include <gtest/gtest.h>

#include "session/UDBToDBSessionObjectFactory.h"
#include "session/USessionSaver.h"
#include "session/UTableDestOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

// Answers the questions as a user would, and remembers what was asked.
class ScriptedDialogs : public TSessionDialogs {
 public:
  bool answerYes = true;
  SaveChoice choice;
  std::vector<std::string> asked;

  bool ConfirmYesNo(const std::string& text) override {
    asked.push_back(text);
    return answerYes;
  }
  SaveChoice ChooseSessionFile(const std::string&, const std::string& filter, const std::string& extension,
                               const std::string& caption) override {
    asked.push_back(filter + " / " + extension + " / " + caption);
    return choice;
  }
};

class SessionSaverTest : public ::testing::Test {
 protected:
  std::unique_ptr<TDBToDBSessionObjectFactory> factory = TDBToDBSessionObjectFactory::Create();
  std::unique_ptr<TConvertSession> session =
      factory->NewSession(TConvertTypeOptions::CreateForConvertType("TableToTable"));
  ScriptedDialogs dialogs;
  std::vector<std::string> batchFiles;
  TSessionManager manager{dialogs, [this](TTaskSession& s) { batchFiles.push_back(s.FileName); }};
  test::TempDir dir;

  TTableDestOptions& Dest() { return dynamic_cast<TTableDestOptions&>(session->DestSetOptions().DestOptions()); }
};

TEST_F(SessionSaverTest, AsksOnlyForChangedSessionsThatHoldSomething) {
  // A tables-to-tables session without a destination schema holds nothing to lose.
  auto blank = factory->NewSession(TConvertTypeOptions::CreateForConvertType("TableSetToTableSet"));
  EXPECT_TRUE(blank->IsBlank());
  EXPECT_FALSE(manager.AskSave(*blank));
  EXPECT_TRUE(dialogs.asked.empty());

  Dest().TableOptions.DestTable = "people";
  Dest().TargetLogonDescription = "SQL Server: db1";
  Dest().AddField({"id", "", "", false});
  EXPECT_TRUE(manager.AskSave(*session));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0], "Save changed session now?\r\nFrom : DB: , Table: \r\nTo : DB: SQL Server: db1, Table: people");
  dialogs.answerYes = false;
  EXPECT_FALSE(manager.AskSave(*session));

  // Saved and unchanged: no question.
  session->SaveToFile(dir.File("p.uld"));
  dialogs.asked.clear();
  EXPECT_FALSE(manager.AskSave(*session));
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(SessionSaverTest, SaveAsWritesTheChosenFileAndTheBatchFileWhenAsked) {
  dialogs.choice = {false, "", false};
  EXPECT_FALSE(manager.SaveAs(*session));
  EXPECT_TRUE(batchFiles.empty());

  dialogs.choice = {true, dir.File("s.uld"), true};
  EXPECT_TRUE(manager.SaveAs(*session));
  EXPECT_EQ(session->FileName, dir.File("s.uld"));
  EXPECT_EQ(batchFiles, std::vector<std::string>{dir.File("s.uld")});
  EXPECT_EQ(dialogs.asked.back().substr(0, 45), "Import From Table Session(*.uld)|*.uld / uld ");
}

}  // namespace
}  // namespace quarrow
