#pragma once
// Outputers turn a conversion's events into what the user sees and into the run's log file.
#include <functional>
#include <string>
#include <vector>

#include "base/UObject.h"

namespace quarrow {

// "hh:mm:ss" of a duration; the seconds are rounded to the nearest, halves to even.
std::string ElapsedTimeText(double milliseconds);

// How often a progress display refreshes for a run of `totalRows`: every row below 100 rows, once
// per percent up to 10,000 rows, every 100 rows beyond.
int ProgressUpdateInterval(long long totalRows);

// A line written earlier and kept: its time stamp is from when it was written.
struct TKeptLine {
  std::string Stamp;
  std::string Text;
};

class TOutputer : public TObject {
 public:
  std::string LogFileName;

  void SetLogFile(const std::string& fileName) { LogFileName = fileName; }
  virtual void Clear() {}
  // Appends "[yyyy-mm-dd hh:mm:ss:zzz] text" to the log file when there is one.
  virtual void Output(const std::string& text);
  // Lines another outputer kept (an item converted at the same time as others), in one piece.
  virtual void OutputKept(const std::vector<TKeptLine>& lines);
  // Told every line written through this outputer, on the thread that writes it (a run's
  // observer); set by whoever runs the outputer.
  std::function<void(const std::string&)> OnLine;

 protected:
  void Heard(const std::string& text) const {
    if (OnLine) OnLine(text);
  }
  void Heard(const std::vector<TKeptLine>& lines) const {
    if (!OnLine) return;
    for (const TKeptLine& line : lines) OnLine(line.Text);
  }
};

}  // namespace quarrow
