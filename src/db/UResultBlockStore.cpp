#include "db/UResultBlockStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quarrow {

TResultBlockStore::TResultBlockStore(size_t cachedBlocks) : cachedBlocks_(std::max<size_t>(cachedBlocks, 1)) {}

TResultBlockStore::~TResultBlockStore() = default;

void TResultBlockStore::Clear() {
  rows_ = 0;
  entries_.clear();
  cache_.clear();
  file_.reset();
  fileEnd_ = 0;
}

void TResultBlockStore::Append(TResultBlock block) {
  if (block.Rows() == 0) return;
  if (!file_) {
    // Created already unlinked: nothing is left behind, whatever ends the program.
    file_.reset(std::tmpfile());
    if (!file_) throw std::runtime_error(std::string("No temporary file for the result's rows: ") + std::strerror(errno));
  }
  if (std::fseek(file_.get(), fileEnd_, SEEK_SET) != 0) throw std::runtime_error("The temporary file of the result cannot be written");
  block.WriteTo(file_.get());
  TEntry entry{rows_, block.Rows(), fileEnd_};
  fileEnd_ = std::ftell(file_.get());
  entries_.push_back(entry);
  rows_ += entry.rows;
  Cache(entries_.size() - 1, std::make_unique<TResultBlock>(std::move(block)));
}

const TResultBlock& TResultBlockStore::Cache(size_t entry, std::unique_ptr<TResultBlock> block) {
  if (cache_.size() >= cachedBlocks_) cache_.erase(cache_.begin());
  cache_.push_back({entry, std::move(block)});
  return *cache_.back().block;
}

const TResultBlock& TResultBlockStore::BlockOf(int64_t row, int& rowInBlock) {
  if (row < 0 || row >= rows_) throw std::out_of_range("row " + std::to_string(row) + " is not in the result");
  auto it = std::upper_bound(entries_.begin(), entries_.end(), row,
                             [](int64_t r, const TEntry& e) { return r < e.firstRow; });
  const size_t entry = static_cast<size_t>(it - entries_.begin()) - 1;
  rowInBlock = static_cast<int>(row - entries_[entry].firstRow);
  for (size_t i = cache_.size(); i-- > 0;) {
    if (cache_[i].entry != entry) continue;
    if (i + 1 != cache_.size()) std::rotate(cache_.begin() + static_cast<long>(i), cache_.begin() + static_cast<long>(i) + 1, cache_.end());
    return *cache_.back().block;
  }
  auto block = std::make_unique<TResultBlock>();
  if (std::fseek(file_.get(), entries_[entry].offset, SEEK_SET) != 0) {
    throw std::runtime_error("The temporary file of the result cannot be read");
  }
  block->ReadFrom(file_.get());
  return Cache(entry, std::move(block));
}

int64_t TResultBlockStore::CachedRows() const {
  int64_t rows = 0;
  for (const TCached& c : cache_) rows += c.block->Rows();
  return rows;
}

}  // namespace quarrow
