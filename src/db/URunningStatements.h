#pragma once
// The connections a run is using, so that a stop asked on another thread can end the statements
// running on them (a long apply, a count) instead of waiting for them.
#include <mutex>
#include <vector>

namespace quarrow {

class TUniConnection;

class TRunningStatements {
 public:
  // The run's own thread: a connection the run uses from now on, until Remove. A connection may
  // be added more than once (one database on both sides); each Add is matched by one Remove.
  void Add(TUniConnection* connection);
  void Remove(TUniConnection* connection);
  // Any thread: ends what runs on every connection added and not removed.
  void CancelAll();

  // Adds connections for the lifetime of the scope.
  class TScope {
   public:
    TScope(TRunningStatements& statements, std::vector<TUniConnection*> connections);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TRunningStatements& statements_;
    std::vector<TUniConnection*> connections_;
  };

 private:
  std::mutex mutex_;
  std::vector<TUniConnection*> connections_;
};

}  // namespace quarrow
