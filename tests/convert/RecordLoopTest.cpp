// The stop rules and counters of the record loop, on a scripted source: the count the reader
// gave, the records it really delivers, which records fail, and stop requests.
#include <gtest/gtest.h>

#include <set>

#include "base/ULog.h"
#include "convert/UConvertOutputer.h"
#include "convert/UIterativeConverter.h"

namespace quarrow {
namespace {

// Stands in for a real source so the base class's record loop can be tested alone. The loop drives
// it through HasNext, Next and ConvertOneRecord, and index_ runs from 1 up to Delivered whatever
// Counted says. With Delivered = 98 and Counted = 100, records 1 to 98 are handed out and the loop
// ends at 99.
class ScriptedConverter : public TIterativeConverter {
 public:
  int Counted = 100;    // what the count said
  int Delivered = 100;  // what the source holds
  // Indexes of the records that fail. A 0 in the set makes every record fail.
  std::set<int> Failing;
  // The record during which Stop() is called. The default of -1 never matches, because index_
  // starts at 1.
  int StopAt = -1;
  int CancelAt = -1;  // the run's stop request comes during this record
  // Must be set whenever CancelAt is set, since ConvertOneRecord dereferences it at that record.
  TCancelToken* RunToken = nullptr;
  // Counts ConvertOneRecord calls, so it shows how far the loop really went.
  int Converted = 0;

 protected:
  bool HasNext() override { return index_ <= Delivered; }
  void Next() override { ++index_; }
  // Writes the scripted count straight into TotalRows. In the case table, -1 is the unknown total
  // and must survive the run unchanged.
  void CalcTotalRows() override { status_->TotalRows = Counted; }
  int RecordIndex() override { return index_; }
  // index_ is reset before the base's own start, so the first record the loop sees is 1.
  void StartConvert() override {
    index_ = 1;
    TIterativeConverter::StartConvert();
  }
  void ConvertOneRecord() override {
    ++Converted;
    if (index_ == StopAt) Stop();
    if (index_ == CancelAt) RunToken->RequestCancel();
    // Raises ErrorCount itself before reporting, which is why each case expects succeeded =
    // converted − errors.
    if (Failing.count(index_) != 0 || Failing.count(0) != 0) {
      ++status_->ErrorCount;
      ReportRecordError("Write Data Error, at:  Row " + std::to_string(index_), std::runtime_error("refused"));
    }
  }

 private:
  int index_ = 1;
};

TEST(RecordLoopTest, StopRulesAndTotals) {
  struct Case {
    const char* name;
    int counted, delivered, maxErrors, stopAt;
    std::set<int> failing;  // {0}: every record
    int converted, succeeded, errors, totalAfter;
    const char* stopReason;
  };
  // Worked rows: with a limit of 50 and every record failing, the loop runs 51 records and keeps
  // TotalRows at 200. A count of 100 over 98 delivered records ends with TotalRows 98. A count of
  // 5 over 50 ends with 50. A total of -1 stays -1.
  const Case cases[] = {
      {"count said 100, source held 98", 100, 98, 0, -1, {}, 98, 98, 0, 98, ""},
      {"error limit 50 stops after the 51st failure", 200, 200, 50, -1, {0}, 51, 0, 51, 200,
       "Maxinum error count (50) exceeded. "},
      {"error limit 0 never stops", 200, 200, 0, -1, {0}, 200, 0, 200, 200, ""},
      {"a stop during record 10 ends after it", 100, 100, 0, 10, {}, 10, 10, 0, 100, ""},
      // The count is for progress only: a source that holds more is read to its end.
      {"a count of 5 over a source of 50", 5, 50, 0, -1, {}, 50, 50, 0, 50, ""},
      {"an unknown total reads to the end", -1, 7, 0, -1, {3}, 7, 6, 1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConverter converter;
    converter.Counted = c.counted;
    converter.Delivered = c.delivered;
    converter.MaxErrors = c.maxErrors;
    converter.StopAt = c.stopAt;
    converter.Failing = c.failing;
    EXPECT_TRUE(converter.Execute());
    EXPECT_EQ(converter.Converted, c.converted);
    // RecordsInLoop must match the script's own call count in every case, including runs that end
    // early.
    EXPECT_EQ(converter.RecordsInLoop, c.converted);
    EXPECT_EQ(converter.Status().Succeeded, c.succeeded);
    EXPECT_EQ(converter.Status().ErrorCount, c.errors);
    EXPECT_EQ(converter.Status().TotalRows, c.totalAfter);
    EXPECT_EQ(converter.Status().StopReason, c.stopReason);
  }
}

TEST(RecordLoopTest, TheRunsStopRequestEndsTheLoopAsAStopDoes) {
  struct Case {
    const char* name;
    bool before;  // requested before the item starts
    int cancelAt, converted;
  } cases[] = {{"during record 10", false, 10, 10}, {"before the first record", true, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCancelToken token;
    // A token cancelled before Execute must let no record through, yet Execute still returns true.
    if (c.before) token.RequestCancel();
    ScriptedConverter converter;
    // CancelToken is the token the loop watches. RunToken is the script's handle to the same
    // token, used to cancel it mid-record.
    converter.CancelToken = &token;
    converter.RunToken = &token;
    converter.CancelAt = c.cancelAt;
    EXPECT_TRUE(converter.Execute());
    EXPECT_EQ(converter.Converted, c.converted);
    EXPECT_EQ(converter.Status().Succeeded, c.converted);
    EXPECT_TRUE(converter.IsStopped());
    EXPECT_EQ(converter.Status().TotalRows, 100);  // a stopped item keeps the count it was given
  }
}

// Every one of the 100 default records fails. OnError must fire for each of them, while the
// error-level appender on the global log keeps only five lines.
TEST(RecordLoopTest, OnlyTheFirstFiveErrorsAreLoggedButEveryOneIsReported) {
  TMemoryLogAppender memory;
  memory.Level = kLogError;
  TLog::Global().AddAppender(&memory);
  ScriptedConverter converter;
  converter.Failing = {0};
  int reported = 0;
  converter.Status().OnError = [&](TConvertStatus& s) {
    ++reported;
    EXPECT_EQ(s.LastError.substr(0, 21), "Write Data Error, at:");
  };
  converter.Execute();
  // memory lives on this stack frame, so it is removed from the global log before the function
  // returns.
  TLog::Global().RemoveAppender(&memory);
  EXPECT_EQ(reported, 100);
  EXPECT_EQ(memory.Lines.size(), 5u);
}

// StartTick 1000 and EndTick 92500 give 91500 ticks, shown as 00:01:32, so the half second rounds
// up.
TEST(RecordLoopTest, LogOutputerWritesTheSummaryLine) {
  TConvertStatus status;
  status.Succeeded = 97;
  status.ErrorCount = 3;
  status.StartTick = 1000;
  status.EndTick = 1000 + 91500;
  status.SourceDesc = "From Table: main.people";
  status.DestDesc = "To Table: [dbo].[people]";
  struct Capture : TLogConvertOutputer {
    std::vector<std::string> lines;
    // Collects each line instead of writing it out, so the exact summary text can be compared.
    void Output(const std::string& text) override { lines.push_back(text); }
  } outputer;
  outputer.SetStatus(&status);
  // Bind hooks the outputer to the status's events. Raising OnEnd is what produces the three
  // lines.
  outputer.Bind();
  status.Raise(status.OnEnd);
  EXPECT_EQ(outputer.lines, (std::vector<std::string>{"From Table: main.people", "To Table: [dbo].[people]",
                                                       "97 records    Elapsed: 00:01:32.  3 rows can not convert."}));
  // The log outputer takes no per-record call.
  EXPECT_FALSE(status.OnProgress);
}

}  // namespace
}  // namespace quarrow
