// The in-memory sort of an index rebuild's keys.
//
// Each key is sorted through a small entry: its record number, where it sits
// among the keys, and eight of its bytes transformed by the code page's key
// weights (complemented for a descending order) in one integer, so that most
// comparisons are one integer compare. Index order: keys by their weighted
// bytes, equal keys by rising record number.
//
// A group is sorted most significant byte first, in place, one pass per byte
// of the chunk (American flag sort); groups of kPassesMin entries or more are
// first ordered by four stable 16-bit passes through a scratch array. On
// several threads one pass splits the entries by a 16-bit digit into groups
// that keep the index order between them, the groups are sorted apart, and
// they go on to the caller in order while later ones are still being sorted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv::xb::ntx {

struct SortEntry {
  uint64_t chunk;  // weighted key bytes from some offset on, big-endian
  uint32_t at;     // the key's place among the keys
  uint32_t recno;
};

// Groups this large are sorted by the 16-bit passes through a scratch array;
// below it the in-place byte passes cost less than clearing the counters.
inline constexpr size_t kPassesMin = size_t(1) << 16;

// The keys the entries stand for: fixed-size byte strings, key i at
// bytes + i * size, with the weight of each byte value.
struct SortKeys {
  const uint8_t* bytes;
  size_t size;
  const std::array<uint8_t, 256>* weights;

  const uint8_t* Key(const SortEntry& e) const { return bytes + size_t(e.at) * size; }
  // The weighted bytes key[from, from + 8) big-endian, zeros past the key's end.
  uint64_t Chunk(const uint8_t* key, size_t from) const {
    const std::array<uint8_t, 256>& w = *weights;
    uint64_t v = 0;
    if (from + 8 <= size) [[likely]] {
      for (size_t i = 0; i < 8; ++i) v = (v << 8) | w[key[from + i]];
      return v;
    }
    for (size_t i = from; i < from + 8; ++i) v = (v << 8) | (i < size ? w[key[i]] : 0);
    return v;
  }
};

// Sorted entries handed on in index order, a range at a time.
using SortedRange = std::function<void(const SortEntry* a, size_t n)>;

// Sorts a[0..n) (chunks from key offset 0) into index order on this thread;
// `scratch` has room for n entries when n >= kPassesMin.
void SortGroup(const SortKeys& keys, SortEntry* a, SortEntry* scratch, size_t n);

// Sorts a[0..n) on `threads` threads through `scratch` (room for n entries)
// and hands the sorted entries to `ready` in order, from the calling thread;
// the entries end up in either array. An exception from `ready` stops the
// sort and is thrown again.
void SortInParallel(const SortKeys& keys, SortEntry* a, SortEntry* scratch, size_t n, unsigned threads,
                    const SortedRange& ready);

}  // namespace kv::xb::ntx
