#pragma once
// One worker thread that runs jobs in the order they are queued. Its destructor drops the jobs
// not yet started, waits for the running one and joins the thread, so a job may use the state of
// its owner as long as the worker is destroyed before that state.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quarrow::ui {

class TSerialWorker {
 public:
  TSerialWorker();
  TSerialWorker(const TSerialWorker&) = delete;
  TSerialWorker& operator=(const TSerialWorker&) = delete;
  ~TSerialWorker();

  void Post(std::function<void()> job);
  // True while a job runs or waits.
  bool Busy() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarrow::ui
