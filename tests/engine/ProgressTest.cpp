#include <gtest/gtest.h>

#include "engine/UOutputer.h"
#include "engine/UProgressMonitor.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

TEST(Progress, ElapsedTimeAndRefreshIntervals) {
  struct Case {
    double ms;
    const char* text;
  } times[] = {{0, "00:00:00"}, {90500, "00:01:30"}, {91500, "00:01:32"}, {59500, "00:00:60"}, {3600000 * 25.0, "25:00:00"}};
  for (const auto& c : times) EXPECT_EQ(ElapsedTimeText(c.ms), c.text) << c.ms;
  struct Interval {
    long long rows;
    int every;
  } intervals[] = {{50, 1}, {99, 1}, {250, 3}, {10000, 100}, {1000000, 100}, {-1, 1}};
  for (const auto& c : intervals) EXPECT_EQ(ProgressUpdateInterval(c.rows), c.every) << c.rows;
}

struct RecordingView : TProgressView {
  long long position = -1, maximum = -1;
  std::string percent, status, error;
  int refreshes = 0;
  void SetBar(long long p, long long m) override {
    position = p;
    maximum = m;
  }
  void SetPercentText(const std::string& t) override { percent = t; }
  void SetStatusText(const std::string& t) override {
    status = t;
    ++refreshes;
  }
  void SetErrorText(const std::string& t) override { error = t; }
};

TEST(Progress, MonitorShowsCountsTimesAndUnknownTotals) {
  RecordingView view;
  double now = 0;
  TGUIProgressMonitor monitor(view, [&] { return now; });
  monitor.Start();
  monitor.SetTotal(250);
  monitor.SetUpdateInterval(ProgressUpdateInterval(250));
  now = 10000;
  monitor.Progress(100);  // not a multiple of 3: no refresh
  EXPECT_EQ(view.refreshes, 0);
  monitor.Progress(99);
  EXPECT_EQ(view.position, 99);
  EXPECT_EQ(view.percent, "40 %");
  EXPECT_EQ(view.status, "99 records / 250 records    Elapsed: 00:00:10    Remaining: 00:00:15");

  monitor.SetTotal(-1);
  monitor.Progress(30);
  EXPECT_EQ(view.maximum, 31);
  EXPECT_EQ(view.status.substr(0, 24), "30 records / > 30 record");
  monitor.Finish(42);
  EXPECT_EQ(view.maximum, 42);
  EXPECT_EQ(view.position, 42);
  monitor.AppendStatus("Total Records: 42");
  EXPECT_EQ(view.status.substr(view.status.size() - 21), "    Total Records: 42");
}

TEST(Progress, OutputAppendsTimeStampedLinesWhenALogFileIsSet) {
  test::TempDir dir;
  TOutputer outputer;
  outputer.Output("nowhere");  // no log file: nothing happens
  outputer.SetLogFile(dir.File("run.log"));
  outputer.Output("Converting...");
  outputer.Output("done");
  std::string log = ReadFileBytes(dir.File("run.log"));
  EXPECT_EQ(log.front(), '[');
  EXPECT_NE(log.find("] Converting...\n["), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 7), "] done\n");
}

}  // namespace
}  // namespace quarrow
