// Sorting the keys of an index rebuild.
//
// Keys have one fixed size. In memory each key is kept as it came, with a
// small entry beside it: its record number and its leading eight bytes
// transformed by the code page's key weights (complemented for a descending
// order), so that most comparisons are one integer compare and the keys go on
// to the pages without being translated back. Index order: keys by the code
// page, equal keys by rising record number. Above the memory budget the sorted
// keys go to run files in a scratch folder (weighted bytes and the record
// number big-endian, so plain byte order is the index order), merged at the end.
//
// Large sets are sorted on several threads: one pass splits the entries by a
// 16-bit digit into groups that keep the index order between them, the groups
// are sorted apart, and the keys go on to the sink group by group while later
// groups are still being sorted.
#pragma once

#include <array>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/xbase/ntx/parallel.h"

#ifndef KORVALT_SORT_BUDGET_MIB
#define KORVALT_SORT_BUDGET_MIB 256
#endif

namespace kv::xb::ntx {

inline constexpr size_t kDefaultSortBudget = size_t(KORVALT_SORT_BUDGET_MIB) * 1024 * 1024;

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Put(std::string_view key, uint32_t recno) = 0;
};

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
    if ((count_ + 1) * key_size_ > keys_.cap) [[unlikely]] Room(count_ + 1);
    return keys_.p + count_ * key_size_;
  }
  void Commit(uint32_t recno) { Place(count_++, recno); }
  // For a caller that makes many keys at once, on several threads: Claim
  // takes room for up to `n` more keys (fewer when the budget ends first; a
  // full buffer goes to a run file here) and returns the first slot and how
  // many were taken. Each claimed slot `i` is then filled once, from any
  // thread: key_size bytes at Slot(i), then Place(i, recno).
  std::pair<size_t, size_t> Claim(size_t n);
  uint8_t* Slot(size_t i) { return keys_.p + i * key_size_; }
  void Place(size_t i, uint32_t recno) {
    Entry* e = reinterpret_cast<Entry*>(entries_.p) + i;
    e->chunk = Chunk(keys_.p + i * key_size_, 0);
    e->at = uint32_t(i);
    e->recno = recno;
  }
  unsigned threads() const { return threads_; }

  // Hands every key to `sink` in index order; with `unique`, only the first
  // (lowest record number) of each run of equal keys. Call once.
  void Finish(KeySink& sink, bool unique);

  size_t runs() const { return runs_.size(); }

 private:
  // A sort entry: the weighted bytes of the key from some offset on, big-endian
  // in one integer, where the key sits in the buffer and its record number.
  struct Entry {
    uint64_t chunk;
    uint32_t at;
    uint32_t recno;
  };
  // Anonymous memory grown in place (huge pages where the system gives them:
  // a rebuild touches all of it once, and small pages cost a fault each).
  struct Region {
    uint8_t* p = nullptr;
    size_t cap = 0;
    ~Region() { Free(); }
    void Grow(size_t bytes, const std::string& where);
    void Free();
  };

  uint64_t Chunk(const uint8_t* key, size_t from) const {
    uint64_t v = 0;
    if (from + 8 <= key_size_) [[likely]] {
      for (size_t i = 0; i < 8; ++i) v = (v << 8) | fwd_[key[from + i]];
      return v;
    }
    for (size_t i = from; i < from + 8; ++i) v = (v << 8) | (i < key_size_ ? fwd_[key[i]] : 0);
    return v;
  }
  // Grows the buffers to hold `n` keys, never past the budget.
  void Room(size_t n);
  // Sorted entries, handed on in index order a range at a time.
  using Ready = std::function<void(const Entry* a, size_t n)>;

  // Whether the keys of a[0..n) agree from byte `from` to their end.
  bool RestsEqual(const Entry* a, size_t n, size_t from) const;
  void SortEntries(Entry* a, size_t n, size_t from, int byte);
  // Sorts a[0..n) by whole keys; `tmp` has room for n entries.
  void SortGroup(Entry* a, Entry* tmp, size_t n);
  void SortInMemory(const Ready& ready);
  void SortInParallel(unsigned threads, const Ready& ready);
  void SpillRun();
  void EmitMerged(const uint8_t* rec, KeySink& sink, bool unique);

  size_t key_size_;
  size_t rec_size_;  // of a run file record
  bool descending_;
  std::array<uint8_t, 256> fwd_;
  std::array<uint8_t, 256> back_;
  std::string run_dir_;
  size_t budget_records_;
  Region keys_;     // the keys as they came, key_size_ bytes each
  Region entries_;  // one Entry per key
  Region scratch_;  // room for the entries again, while they are sorted
  unsigned threads_;
  size_t count_ = 0;
  std::vector<std::string> runs_;  // the names the runs had, for errors
  std::vector<int> run_fds_;
  std::string out_key_;
  std::vector<uint8_t> last_;
  bool have_last_ = false;
};

}  // namespace kv::xb::ntx
