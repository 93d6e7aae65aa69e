#pragma once
// State shared by every connection: where databases live, the accepted login, and the fault
// injection switch.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tds {

struct ServerConfig {
  int port = 0;
  std::string dataDir;  // empty: a private folder in memory (/dev/shm) removed at exit
  std::string user = "sa";
  std::string password = "Quarrow-Test-1";
  long deadlockAfter = 0;  // fail the Nth data-changing statement as a deadlock victim (0: never)
  int maxConnections = 0;  // logged-in connections at once, as SQL Server's "user connections" (0: no limit)
};

class ServerState {
 public:
  explicit ServerState(ServerConfig config);
  const ServerConfig& Config() const { return config_; }
  const std::string& DataDir() const { return dataDir_; }

  // File of a database; names compare without regard to case.
  std::string DatabasePath(const std::string& name) const;
  bool DatabaseExists(const std::string& name) const;
  // The name as created (its spelling), or "" when unknown.
  std::string CanonicalDatabaseName(const std::string& name) const;
  std::vector<std::string> DatabaseNames() const;
  // Each database with its database_id: master 1, tempdb 2, then 5 and up in the order they were
  // created, as SQL Server numbers them (its model and msdb take 3 and 4). An id stays with its
  // database for good.
  std::vector<std::pair<std::string, int>> Databases() const;
  int DatabaseId(const std::string& name) const;        // 0 when there is no such database
  std::string DatabaseNameOf(int id) const;              // "" when there is none
  // Registers a new database; false when it exists already.
  bool AddDatabase(const std::string& name);
  void RemoveDatabase(const std::string& name);

  // Arms the deadlock fault: the Nth data-changing statement from now fails with 1205.
  void ArmDeadlock(long statements) { deadlockCountdown_.store(statements); }
  // Counts one data-changing statement; true when it is the one to fail.
  bool TakeDeadlock();
  // Arms the lost-connection fault: the Nth data-changing statement from now drops its connection.
  void ArmDisconnect(long statements) { disconnectCountdown_.store(statements); }
  bool TakeDisconnect();
  // A login takes a connection slot; false when all are taken. LeaveConnection gives it back.
  bool EnterConnection();
  void LeaveConnection() { connections_.fetch_sub(1); }
  int NextSpid() { return nextSpid_.fetch_add(1); }

  // Every INSERT BULK is noted with its table and hints, so that a test can see what a client
  // asked for; TakeBulkLoads hands over (and forgets) those noted so far, oldest first.
  struct BulkLoadNote {
    std::string table;  // schema.table as resolved
    std::string hints;  // as InsertBulk::hints writes them
  };
  void NoteBulkLoad(BulkLoadNote note);
  std::vector<BulkLoadNote> TakeBulkLoads();

 private:
  void SaveList() const;
  // The id a new database gets; with the lock held.
  int NextId() const;

  ServerConfig config_;
  std::string dataDir_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int>> databases_;  // name, database_id
  std::atomic<long> deadlockCountdown_{0};
  std::atomic<long> disconnectCountdown_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> nextSpid_{51};
  std::vector<BulkLoadNote> bulkLoads_;  // under mutex_; the latest ones only
};

}  // namespace tds
