// Collecting and sorting the keys of an index rebuild.
//
// Keys have one fixed size. In memory each key is kept as it came, with a
// small sort entry beside it (radix_sort.h), weighted by the code page's key
// order (complemented for a descending order), so that the keys go on to the
// pages without being translated back. Index order: keys by the code page,
// equal keys by rising record number. Above the memory budget the sorted keys
// go to run files in a scratch folder (run_files.h), merged at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/xbase/ntx/key_sink.h"
#include "platform/xbase/ntx/memory_region.h"
#include "platform/xbase/ntx/parallel.h"
#include "platform/xbase/ntx/radix_sort.h"
#include "platform/xbase/ntx/run_files.h"

#ifndef KORVALT_SORT_BUDGET_MIB
#define KORVALT_SORT_BUDGET_MIB 256
#endif

namespace kv::xb::ntx {

inline constexpr size_t kDefaultSortBudget = size_t(KORVALT_SORT_BUDGET_MIB) * 1024 * 1024;

class KeySorter {
 public:
  // `run_dir`: where run files go when the keys outgrow `budget_bytes`;
  // `threads`: how many the sort may use.
  KeySorter(size_t key_size, bool descending, cp::CodePage page, std::string run_dir,
            size_t budget_bytes = kDefaultSortBudget, unsigned threads = WorkerCount());
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Makes room for `n` keys at once (up to the budget), so a rebuild that
  // knows its record count never copies its buffer while growing.
  void Reserve(size_t n);
  // `key` holds exactly key_size bytes.
  void Add(std::string_view key, uint32_t recno) {
    std::memcpy(Next(), key.data(), key_size_);
    Commit(recno);
  }
  // The same in two steps, for a caller that makes its key in place: write
  // key_size bytes at Next(), then Commit them.
  uint8_t* Next() {
    if (count_ == budget_records_) SpillRun();
    if ((count_ + 1) * key_size_ > keys_.capacity()) [[unlikely]] Room(count_ + 1);
    return keys_.data() + count_ * key_size_;
  }
  void Commit(uint32_t recno) { Place(count_++, recno); }
  // For a caller that makes many keys at once, on several threads: Claim
  // takes room for up to `n` more keys (fewer when the budget ends first; a
  // full buffer goes to a run file here) and returns the first slot and how
  // many were taken. Each claimed slot `i` is then filled once, from any
  // thread: key_size bytes at Slot(i), then Place(i, recno).
  std::pair<size_t, size_t> Claim(size_t n);
  uint8_t* Slot(size_t i) { return keys_.data() + i * key_size_; }
  void Place(size_t i, uint32_t recno) {
    SortEntry* e = Entries() + i;
    e->chunk = Keys().Chunk(keys_.data() + i * key_size_, 0);
    e->at = uint32_t(i);
    e->recno = recno;
  }
  unsigned threads() const { return threads_; }

  // Hands every key to `sink` in index order; with `unique`, only the first
  // (lowest record number) of each run of equal keys. Call once.
  void Finish(KeySink& sink, bool unique);

  size_t runs() const { return runs_.count(); }

 private:
  SortKeys Keys() const { return {keys_.data(), key_size_, &fwd_}; }
  SortEntry* Entries() const { return reinterpret_cast<SortEntry*>(entries_.data()); }
  // Grows the buffers to hold `n` keys, never past the budget.
  void Room(size_t n);
  // Sorts the keys in memory (on several threads when there are enough) and
  // hands them on in index order.
  void SortInMemory(const SortedRange& ready);
  // The keys in memory, sorted, as one more run file.
  void SpillRun();

  size_t key_size_;
  std::array<uint8_t, 256> fwd_;   // the weight of each byte
  std::array<uint8_t, 256> back_;  // the byte of each weight
  std::string run_dir_;
  size_t budget_records_;
  MemoryRegion keys_;     // the keys as they came, key_size_ bytes each
  MemoryRegion entries_;  // one SortEntry per key
  MemoryRegion scratch_;  // room for the entries again, while they are sorted
  unsigned threads_;
  size_t count_ = 0;
  RunFiles runs_;
};

}  // namespace kv::xb::ntx
