// Opening a large SQLite table in the data viewer's result model: the time until the first rows
// are in, then the memory while the grid fetches block after block to the end. Figures only;
// run by hand (bench/README.md).
#include <sys/resource.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "ui/UResultModel.h"

namespace {

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void WaitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int blockRows = argc > 2 ? std::atoi(argv[2]) : 50;
  quarrow::RegisterProgramClasses();

  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("quarrow_view_bench_" + std::to_string(getpid()) + ".db");
  quarrow::TUniConnection settings;
  settings.ProviderName = "SQLite";
  settings.Database = file.string();
  settings.SpecificOptions.push_back("ForceCreateDatabase=True");
  {
    quarrow::TUniConnection db;
    db.AssignSettings(settings);
    db.Open();
    db.ExecSQL(
        "create table wide (id integer primary key, name text, city text, amount numeric(12,2), qty int, "
        "created text, note text, flag int, code text, ratio real)");
    db.ExecSQL(
        "insert into wide with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
        ") select i, 'name ' || i, 'city ' || (i % 100), i * 1.25, i % 1000, '2024-01-01 10:00:00', "
        "case when i % 7 = 0 then null else 'a note of some length for row ' || i end, i % 2, printf('C%08d', i), i / 3.0 from n");
  }
  std::printf("table: %ld rows of 10 columns, blocks of %d rows\n", rows, blockRows);
  const long before = ResidentKiB();

  quarrow::ui::TResultModel model(settings);
  model.SetBlockRows(blockRows);
  QElapsedTimer timer;
  timer.start();
  model.Run("select * from wide", true);
  WaitUntil([&] { return model.rowCount() > 0 || (!model.Running() && !model.Fetching()); });
  const double firstRows = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  WaitUntil([&] { return !model.Running(); });
  std::printf("first %d rows after %.1f ms (record count %lld after %.1f ms)\n", model.rowCount(), firstRows,
              static_cast<long long>(model.Summary().RecordCount), static_cast<double>(timer.nsecsElapsed()) / 1e6);

  long maxResident = ResidentKiB();
  long nextReport = rows / 4;
  timer.restart();
  while (model.canFetchMore({})) {
    model.fetchMore({});
    WaitUntil([&] { return !model.Fetching(); });
    // What a grid paints: the rows of the block that came last.
    const int last = model.rowCount() - 1;
    for (int c = 0; c < model.columnCount(); ++c) (void)model.data(model.index(last, c), Qt::DisplayRole);
    maxResident = std::max(maxResident, ResidentKiB());
    if (model.rowCount() >= nextReport) {
      std::printf("  %9d rows fetched: resident %ld KiB, rows in memory %lld\n", model.rowCount(), ResidentKiB(),
                  static_cast<long long>(model.RowsInMemory()));
      nextReport += rows / 4;
    }
  }
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("scrolled to row %d in %.2f s (%.0f rows/s)\n", model.rowCount(), seconds, model.rowCount() / seconds);
  std::printf("resident before opening %ld KiB, largest while scrolling %ld KiB, peak of the process %ld KiB\n", before,
              maxResident, PeakKiB());
  std::filesystem::remove(file);
  return 0;
}
