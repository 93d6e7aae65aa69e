#pragma once
// The rows of one result as they are fetched, for a grid that scrolls through them. Every block
// goes to an unnamed temporary file as it arrives and only the few blocks read last stay in
// memory, so scrolling through millions of rows keeps memory flat. Not thread-safe: one owner.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "db/UResultBlock.h"

namespace quarrow {

class TResultBlockStore {
 public:
  explicit TResultBlockStore(size_t cachedBlocks = 8);
  ~TResultBlockStore();
  TResultBlockStore(const TResultBlockStore&) = delete;
  TResultBlockStore& operator=(const TResultBlockStore&) = delete;

  // Takes the rows of `block` after those already held.
  void Append(TResultBlock block);
  int64_t Rows() const { return rows_; }
  // The block holding `row` (0-based, below Rows()); `rowInBlock` is the row's place in it. The
  // reference stays valid until the next call.
  const TResultBlock& BlockOf(int64_t row, int& rowInBlock);
  // Blocks and rows held in memory now.
  size_t CachedBlocks() const { return cache_.size(); }
  int64_t CachedRows() const;
  void Clear();

 private:
  struct TEntry {
    int64_t firstRow = 0;
    int rows = 0;
    long offset = 0;  // in the file
  };
  struct TCached {
    size_t entry = 0;
    std::unique_ptr<TResultBlock> block;
  };
  struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  const TResultBlock& Cache(size_t entry, std::unique_ptr<TResultBlock> block);

  size_t cachedBlocks_;
  int64_t rows_ = 0;
  std::vector<TEntry> entries_;
  std::vector<TCached> cache_;  // most recently used last
  std::unique_ptr<std::FILE, TFileCloser> file_;
  long fileEnd_ = 0;
};

}  // namespace quarrow
