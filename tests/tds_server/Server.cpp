#include "Server.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace tds {

namespace {

std::string FileStem(const std::string& name) {
  // Database names become file names: keep letters and digits, hex-escape the rest, fold case.
  std::string stem;
  char hex[4];
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      stem += static_cast<char>(std::tolower(c));
    } else {
      std::snprintf(hex, sizeof hex, "_%02x", c);
      stem += hex;
    }
  }
  return stem;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

ServerState::ServerState(ServerConfig config) : config_(std::move(config)), dataDir_(config_.dataDir) {
  // databases.txt: a name per line, with its database_id after a tab (lines without one are
  // numbered as they come).
  std::ifstream list(dataDir_ + "/databases.txt");
  std::string line;
  std::vector<std::string> unnumbered;
  while (std::getline(list, line)) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      unnumbered.push_back(line);
    } else {
      databases_.emplace_back(line.substr(0, tab), std::atoi(line.c_str() + tab + 1));
    }
  }
  for (const auto& name : {std::string("master"), std::string("tempdb")}) {
    if (!DatabaseExists(name)) databases_.emplace_back(name, name == "master" ? 1 : 2);
  }
  for (const auto& name : unnumbered) {
    if (!DatabaseExists(name)) databases_.emplace_back(name, NextId());
  }
  SaveList();
}

int ServerState::NextId() const {
  int id = 4;
  for (const auto& entry : databases_) id = std::max(id, entry.second);
  return id + 1;
}

std::string ServerState::DatabasePath(const std::string& name) const {
  return dataDir_ + "/" + FileStem(name) + ".sqlite";
}

bool ServerState::DatabaseExists(const std::string& name) const { return !CanonicalDatabaseName(name).empty(); }

std::string ServerState::CanonicalDatabaseName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& db : databases_) {
    if (SameName(db.first, name)) return db.first;
  }
  return {};
}

std::vector<std::string> ServerState::DatabaseNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& db : databases_) names.push_back(db.first);
  return names;
}

std::vector<std::pair<std::string, int>> ServerState::Databases() const {
  std::lock_guard lock(mutex_);
  return databases_;
}

int ServerState::DatabaseId(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& db : databases_) {
    if (SameName(db.first, name)) return db.second;
  }
  return 0;
}

std::string ServerState::DatabaseNameOf(int id) const {
  std::lock_guard lock(mutex_);
  for (const auto& db : databases_) {
    if (db.second == id) return db.first;
  }
  return {};
}

bool ServerState::AddDatabase(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& db : databases_) {
      if (SameName(db.first, name)) return false;
    }
    databases_.emplace_back(name, NextId());
  }
  SaveList();
  return true;
}

void ServerState::RemoveDatabase(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = databases_.begin(); it != databases_.end(); ++it) {
      if (SameName(it->first, name)) {
        databases_.erase(it);
        break;
      }
    }
  }
  std::remove(DatabasePath(name).c_str());
  SaveList();
}

void ServerState::SaveList() const {
  std::lock_guard lock(mutex_);
  std::ofstream list(dataDir_ + "/databases.txt", std::ios::trunc);
  for (const auto& db : databases_) list << db.first << "\t" << db.second << "\n";
}

namespace {

// Counts one statement against an armed countdown; true for the statement it was armed for.
bool TakeCountdown(std::atomic<long>& countdown) {
  long current = countdown.load();
  while (current > 0) {
    if (countdown.compare_exchange_weak(current, current - 1)) return current == 1;
  }
  return false;
}

}  // namespace

bool ServerState::TakeDeadlock() { return TakeCountdown(deadlockCountdown_); }
bool ServerState::TakeDisconnect() { return TakeCountdown(disconnectCountdown_); }

void ServerState::NoteBulkLoad(BulkLoadNote note) {
  // Enough for any test; a long benchmark run does not grow it without end.
  constexpr size_t kBulkLoadNotes = 10000;
  std::lock_guard<std::mutex> lock(mutex_);
  if (bulkLoads_.size() == kBulkLoadNotes) bulkLoads_.erase(bulkLoads_.begin());
  bulkLoads_.push_back(std::move(note));
}

std::vector<ServerState::BulkLoadNote> ServerState::TakeBulkLoads() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(bulkLoads_, {});
}

bool ServerState::EnterConnection() {
  const int limit = config_.maxConnections;
  int current = connections_.load();
  do {
    if (limit > 0 && current >= limit) return false;
  } while (!connections_.compare_exchange_weak(current, current + 1));
  return true;
}

}  // namespace tds
