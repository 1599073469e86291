#include "platform/xbase/ntx/radix_sort.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/xbase/ntx/parallel.h"

namespace kv::xb::ntx {

namespace {

// Groups this small are sorted by comparisons rather than by another pass
// over 256 buckets.
constexpr size_t kCompareMax = 256;

// How far ahead the key bytes of later entries are fetched.
constexpr size_t kAhead = 32;

// Whether the keys of a[0..n) agree from byte `from` to their end.
bool RestsEqual(const SortKeys& k, const SortEntry* a, size_t n, size_t from) {
  const size_t rest = k.size - from;
  const uint8_t* k0 = k.Key(a[0]) + from;
  for (size_t i = 1; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(k.Key(a[i + kAhead]) + from);
    if (std::memcmp(k0, k.Key(a[i]) + from, rest) != 0) return false;
  }
  return true;
}

// Most significant byte first, in place (American flag sort), one pass per
// byte of the chunk; when a group's chunks are used up its entries take the
// next eight bytes of their keys, and after the key the record number.
void SortEntries(const SortKeys& k, SortEntry* a, size_t n, size_t from, int byte) {
  while (true) {
    if (n < 2) return;
    // Bytes that the whole group shares need no pass; a group of equal
    // chunks moves on to the next ones (equal keys are common: a small group
    // compared through the key bytes would read them again on every compare).
    uint64_t differ = 0;
    const uint64_t first = a[0].chunk;
    for (size_t i = 1; i < n; ++i) differ |= a[i].chunk ^ first;
    const int shared = differ == 0 ? 8 : std::countl_zero(differ) / 8;
    if (shared > byte) byte = shared;
    if (byte < 8 && n <= kCompareMax) {
      // Small groups: ordered by the chunk alone, each run of equal chunks
      // then by the next ones.
      std::sort(a, a + n, [](const SortEntry& x, const SortEntry& y) { return x.chunk < y.chunk; });
      for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && a[j].chunk == a[i].chunk) ++j;
        if (j - i > 1) SortEntries(k, a + i, j - i, from, 8);
        i = j;
      }
      return;
    }
    if (byte >= 8) {
      if (from >= k.size) return;  // same key, same record number
      from += 8;
      // Whole runs of equal keys are common; one look at each key's rest
      // finds them, where the chunks would take several.
      if (from < k.size && RestsEqual(k, a, n, from)) from = k.size;
      if (from >= k.size) {
        from = k.size;
        bool sorted = true;
        for (size_t i = 1; i < n && sorted; ++i) sorted = a[i - 1].recno < a[i].recno;
        if (sorted) return;  // rebuilds add keys in rising record number
        for (size_t i = 0; i < n; ++i) a[i].chunk = uint64_t(a[i].recno) << 32;
      } else {
        for (size_t i = 0; i < n; ++i) {
          if (i + kAhead < n) __builtin_prefetch(k.Key(a[i + kAhead]) + from);
          a[i].chunk = k.Chunk(k.Key(a[i]), from);
        }
      }
      byte = 0;
      continue;
    }
    const int shift = 56 - 8 * byte;
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[(a[i].chunk >> shift) & 0xFF];
    size_t start[256], next[256];
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      start[b] = next[b] = sum;
      sum += count[b];
    }
    for (int b = 0; b < 256; ++b) {
      const size_t end = start[b] + count[b];
      while (next[b] < end) {
        SortEntry cur = a[next[b]];
        size_t v = (cur.chunk >> shift) & 0xFF;
        if (v == size_t(b)) {
          ++next[b];
          continue;
        }
        // Carry the entry along its cycle until one belonging here turns up.
        do {
          std::swap(cur, a[next[v]++]);
          v = (cur.chunk >> shift) & 0xFF;
        } while (v != size_t(b));
        a[next[b]++] = cur;
      }
    }
    // Recurse into all buckets but the largest, which the loop takes on, so
    // the stack stays shallow.
    int largest = 0;
    for (int b = 1; b < 256; ++b) {
      if (count[b] > count[largest]) largest = b;
    }
    for (int b = 0; b < 256; ++b) {
      if (b != largest && count[b] > 1) SortEntries(k, a + start[b], count[b], from, byte + 1);
    }
    a += start[largest];
    n = count[largest];
    ++byte;
  }
}

// ---- the steps of the parallel sort

// The bits in which some chunk differs from the first one; 0 when all agree.
uint64_t DifferingBits(const SortEntry* a, size_t n, unsigned threads) {
  std::vector<uint64_t> differ(threads, 0);
  RunParallel(threads, [&](unsigned t) {
    auto [lo, hi] = SliceOf(n, threads, t);
    uint64_t d = 0;
    for (size_t i = lo; i < hi; ++i) d |= a[i].chunk ^ a[0].chunk;
    differ[t] = d;
  });
  uint64_t all = 0;
  for (uint64_t d : differ) all |= d;
  return all;
}

struct Group {
  size_t start, n;
};

// Moves a[0..n) into b by the 16-bit digit at `shift` of their chunks, the
// entries of each digit value after those of lower values and, within one,
// in the order they had: the groups it returns stand in index order.
std::vector<Group> SplitByDigit(const SortEntry* a, SortEntry* b, size_t n, int shift, unsigned threads) {
  auto digit = [shift](const SortEntry& e) { return size_t((e.chunk >> shift) & 0xFFFF); };
  // Each thread counts its slice; a slice's entries then go after those of
  // the slices before it, which keeps the record order of equal keys.
  std::vector<std::vector<uint32_t>> place(threads);
  RunParallel(threads, [&](unsigned t) {
    std::vector<uint32_t>& c = place[t];
    c.assign(65536, 0);
    auto [lo, hi] = SliceOf(n, threads, t);
    for (size_t i = lo; i < hi; ++i) ++c[digit(a[i])];
  });
  std::vector<Group> groups;
  size_t sum = 0;
  for (size_t d = 0; d < 65536; ++d) {
    const size_t start = sum;
    for (unsigned t = 0; t < threads; ++t) {
      const uint32_t k = place[t][d];
      place[t][d] = uint32_t(sum);
      sum += k;
    }
    if (sum > start) groups.push_back({start, sum - start});
  }
  RunParallel(threads, [&](unsigned t) {
    uint32_t* c = place[t].data();
    auto [lo, hi] = SliceOf(n, threads, t);
    for (size_t i = lo; i < hi; ++i) b[c[digit(a[i])]++] = a[i];
  });
  return groups;
}

// Sorts each group of b where it lies (its share of a as scratch), taken by
// whichever thread comes next; the calling thread hands the groups to
// `ready` in order as they are done, and sorts groups itself meanwhile.
void SortGroupsInOrder(const SortKeys& k, SortEntry* b, SortEntry* a, const std::vector<Group>& groups,
                       unsigned threads, const SortedRange& ready) {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<char> done(groups.size(), 0);
  size_t next = 0;  // the first group no thread has taken
  bool stop = false;
  // Takes the next group and sorts it; false when none is left (or the
  // sort stopped).
  auto sort_one = [&]() -> bool {
    size_t g;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stop || next == groups.size()) return false;
      g = next++;
    }
    SortGroup(k, b + groups[g].start, a + groups[g].start, groups[g].n);
    {
      std::lock_guard<std::mutex> lock(mu);
      done[g] = 1;
    }
    cv.notify_all();
    return true;
  };
  RunParallel(threads, [&](unsigned t) {
    if (t != 0) {
      while (sort_one()) {
      }
      return;
    }
    try {
      for (size_t g = 0; g < groups.size(); ++g) {
        while (true) {
          {
            std::unique_lock<std::mutex> lock(mu);
            if (done[g]) break;
            if (next == groups.size()) {
              cv.wait(lock, [&] { return done[g] != 0; });
              break;
            }
          }
          sort_one();
        }
        ready(b + groups[g].start, groups[g].n);
      }
    } catch (...) {
      // The sink failed: the other threads finish the group in hand and stop.
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
      throw;
    }
  });
}

}  // namespace

void SortGroup(const SortKeys& k, SortEntry* a, SortEntry* tmp, size_t n) {
  if (n < kPassesMin) {
    SortEntries(k, a, n, 0, 0);
    return;
  }
  // First by the leading chunks, least significant 16 bits first, each pass
  // stable, through the scratch array: a few sequential passes where byte by
  // byte in place would take a pass per byte and level.
  std::vector<uint32_t> count(4 * 65536, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t c = a[i].chunk;
    ++count[c & 0xFFFF];
    ++count[65536 + ((c >> 16) & 0xFFFF)];
    ++count[2 * 65536 + ((c >> 32) & 0xFFFF)];
    ++count[3 * 65536 + (c >> 48)];
  }
  SortEntry* src = a;
  SortEntry* dst = tmp;
  for (int pass = 0; pass < 4; ++pass) {
    uint32_t* c = &count[size_t(pass) * 65536];
    const int shift = 16 * pass;
    if (c[(src[0].chunk >> shift) & 0xFFFF] == n) continue;  // one value: nothing to order
    uint32_t sum = 0;
    for (size_t d = 0; d < 65536; ++d) {
      const uint32_t v = c[d];
      c[d] = sum;
      sum += v;
    }
    for (size_t i = 0; i < n; ++i) dst[c[(src[i].chunk >> shift) & 0xFFFF]++] = src[i];
    std::swap(src, dst);
  }
  if (src != a) std::memcpy(static_cast<void*>(a), src, n * sizeof(SortEntry));
  // Then each run of equal chunks by the rest of its keys.
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && a[j].chunk == a[i].chunk) ++j;
    if (j - i > 1) SortEntries(k, a + i, j - i, 0, 8);
    i = j;
  }
}

void SortInParallel(const SortKeys& k, SortEntry* a, SortEntry* scratch, size_t n, unsigned threads,
                    const SortedRange& ready) {
  const uint64_t differ = DifferingBits(a, n, threads);
  if (differ == 0) {
    // Every chunk alike: the keys differ (if at all) further on, where one
    // group has no digit to split by.
    SortEntries(k, a, n, 0, 8);
    ready(a, n);
    return;
  }
  // The first 16 bits in which the chunks are not all alike.
  const int shared = std::countl_zero(differ) / 8;
  const int shift = std::max(0, 48 - 8 * shared);
  const std::vector<Group> groups = SplitByDigit(a, scratch, n, shift, threads);
  SortGroupsInOrder(k, scratch, a, groups, threads, ready);
}

}  // namespace kv::xb::ntx
