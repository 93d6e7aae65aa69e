/*
 * Keeps, under one mutex, the connections a run is using, so that another thread's CancelAll can
 * reach them. TScope adds a fixed set when it is built and removes the same set when it is
 * destroyed.
 */
#include "db/URunningStatements.h"

#include <algorithm>

#include "db/UniConnection.h"

namespace quarrow {

void TRunningStatements::Add(TUniConnection* connection) {
  // A null connection is never listed, so CancelAll never calls Cancel on null.
  if (connection == nullptr) return;
  std::lock_guard lock(mutex_);
  connections_.push_back(connection);
}

void TRunningStatements::Remove(TUniConnection* connection) {
  std::lock_guard lock(mutex_);
  // Only the first match is erased, so a connection added twice stays listed until its second
  // Remove.
  auto found = std::find(connections_.begin(), connections_.end(), connection);
  if (found != connections_.end()) connections_.erase(found);
}

void TRunningStatements::CancelAll() {
  // Under the lock: a connection is not removed (and freed) while it is being cancelled.
  std::lock_guard lock(mutex_);
  for (TUniConnection* connection : connections_) connection->Cancel();
}

TRunningStatements::TScope::TScope(TRunningStatements& statements, std::vector<TUniConnection*> connections)
    : statements_(statements), connections_(std::move(connections)) {
  // The scope keeps its own copy of the list, so the destructor removes exactly what was added
  // here.
  for (TUniConnection* connection : connections_) statements_.Add(connection);
}

TRunningStatements::TScope::~TScope() {
  for (TUniConnection* connection : connections_) statements_.Remove(connection);
}

}  // namespace quarrow
