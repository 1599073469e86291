#include "platform/xbase/ntx/key_sort.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <queue>

#include "platform/base/coding.h"
#include "platform/base/file_io.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/ntx/ntx_format.h"

namespace kv::xb::ntx {

namespace {

// Groups this small are sorted by comparisons rather than by another pass
// over 256 buckets.
constexpr size_t kCompareMax = 256;

// Groups this large are sorted by the 16-bit passes through a scratch array;
// below it the in-place byte passes cost less than clearing the counters.
constexpr size_t kPassesMin = size_t(1) << 16;

// Fewer keys than this per thread are not worth a thread.
constexpr size_t kKeysPerThread = 4096;

constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kSmallPage = 64 * 1024;
constexpr size_t kHugeFrom = 32 * kHugePage;

Error RunError(const std::string& path, int gen, int sub, const char* what) {
  return Error("DBFNTX", gen, sub, Msg852(what), path).WithOsCode(errno);
}

void WriteAll(int fd, const uint8_t* data, size_t len, const std::string& path) {
  if (!base::WriteAll(fd, reinterpret_cast<const char*>(data), len)) {
    throw RunError(path, kEgWrite, kSubWrite, "Greška pisanja");
  }
}

// One run file read back in blocks.
struct RunReader {
  int fd = -1;
  std::string path;
  std::vector<uint8_t> buf;
  size_t pos = 0, len = 0, rec = 0;

  bool Fill() {
    size_t keep = len - pos;
    std::memmove(buf.data(), buf.data() + pos, keep);
    len = keep;
    pos = 0;
    while (len < rec) {
      ssize_t r = read(fd, buf.data() + len, buf.size() - len);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw RunError(path, kEgRead, kSubWrite, "Greška čitanja");
      if (r == 0) return false;
      len += size_t(r);
    }
    return true;
  }
  const uint8_t* Head() const { return buf.data() + pos; }
  bool Advance() {
    pos += rec;
    if (len - pos >= rec) return true;
    return Fill();
  }
};

}  // namespace

void KeySorter::Region::Grow(size_t bytes, const std::string& where) {
  // Huge pages only where they pay: each one is cleared whole when first touched.
  const bool huge = bytes >= kHugeFrom;
  const size_t unit = huge ? kHugePage : kSmallPage;
  bytes = (bytes + unit - 1) / unit * unit;
  if (bytes <= cap) return;
  void* q = p ? mremap(p, cap, bytes, MREMAP_MAYMOVE)
              : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (q == MAP_FAILED) {
    throw Error("DBFNTX", kEgMem, 1015, Msg852("Nema dovoljno memorije"), where);
  }
  if (huge) madvise(q, bytes, MADV_HUGEPAGE);
  p = static_cast<uint8_t*>(q);
  cap = bytes;
}

void KeySorter::Region::Free() {
  if (p) munmap(p, cap);
  p = nullptr;
  cap = 0;
}

KeySorter::KeySorter(size_t key_size, bool descending, cp::CodePage page, std::string run_dir,
                     size_t budget_bytes, unsigned threads)
    : key_size_(key_size),
      rec_size_(key_size + 4),
      descending_(descending),
      run_dir_(std::move(run_dir)),
      threads_(std::max(threads, 1u)) {
  const cp::Weights& w = cp::KeyWeights(page);
  for (int b = 0; b < 256; ++b) {
    uint8_t t = w[b];
    if (descending_) t = uint8_t(255 - t);
    fwd_[b] = t;
    back_[t] = uint8_t(b);
  }
  // Each key costs its bytes, its entry and the entry's room in the sort's
  // scratch array.
  budget_records_ = std::max<size_t>(budget_bytes / (key_size_ + 2 * sizeof(Entry)), 2);
  out_key_.resize(key_size_);
}

KeySorter::~KeySorter() {
  for (const int fd : run_fds_) close(fd);
}

void KeySorter::Room(size_t n) {
  n = std::min(n, budget_records_);
  if (n * key_size_ > keys_.cap || n * sizeof(Entry) > entries_.cap) {
    // Grow geometrically but never past the budget (mremap moves no bytes).
    const size_t want = std::max(n, std::min(keys_.cap / key_size_ * 2, budget_records_));
    keys_.Grow(want * key_size_, run_dir_);
    entries_.Grow(want * sizeof(Entry), run_dir_);
  }
}

std::pair<size_t, size_t> KeySorter::Claim(size_t n) {
  if (count_ == budget_records_) SpillRun();
  n = std::min(n, budget_records_ - count_);
  Room(count_ + n);
  const size_t first = count_;
  count_ += n;
  return {first, n};
}

void KeySorter::Reserve(size_t n) {
  n = std::min(n, budget_records_);
  keys_.Grow(n * key_size_, run_dir_);
  entries_.Grow(n * sizeof(Entry), run_dir_);
}

bool KeySorter::RestsEqual(const Entry* a, size_t n, size_t from) const {
  const size_t rest = key_size_ - from;
  const uint8_t* k0 = keys_.p + size_t(a[0].at) * key_size_ + from;
  constexpr size_t kAhead = 32;
  for (size_t i = 1; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(keys_.p + size_t(a[i + kAhead].at) * key_size_ + from);
    if (std::memcmp(k0, keys_.p + size_t(a[i].at) * key_size_ + from, rest) != 0) return false;
  }
  return true;
}

// Most significant byte first, in place (American flag sort), one pass per
// byte of the chunk; when a group's chunks are used up its entries take the
// next eight bytes of their keys, and after the key the record number.
void KeySorter::SortEntries(Entry* a, size_t n, size_t from, int byte) {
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
      std::sort(a, a + n, [](const Entry& x, const Entry& y) { return x.chunk < y.chunk; });
      for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && a[j].chunk == a[i].chunk) ++j;
        if (j - i > 1) SortEntries(a + i, j - i, from, 8);
        i = j;
      }
      return;
    }
    if (byte >= 8) {
      if (from >= key_size_) return;  // same key, same record number
      from += 8;
      // Whole runs of equal keys are common; one look at each key's rest
      // finds them, where the chunks would take several.
      if (from < key_size_ && RestsEqual(a, n, from)) from = key_size_;
      if (from >= key_size_) {
        from = key_size_;
        bool sorted = true;
        for (size_t i = 1; i < n && sorted; ++i) sorted = a[i - 1].recno < a[i].recno;
        if (sorted) return;  // rebuilds add keys in rising record number
        for (size_t i = 0; i < n; ++i) a[i].chunk = uint64_t(a[i].recno) << 32;
      } else {
        constexpr size_t kAhead = 32;
        for (size_t i = 0; i < n; ++i) {
          if (i + kAhead < n) __builtin_prefetch(keys_.p + size_t(a[i + kAhead].at) * key_size_ + from);
          a[i].chunk = Chunk(keys_.p + size_t(a[i].at) * key_size_, from);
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
        Entry cur = a[next[b]];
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
      if (b != largest && count[b] > 1) SortEntries(a + start[b], count[b], from, byte + 1);
    }
    a += start[largest];
    n = count[largest];
    ++byte;
  }
}

void KeySorter::SortGroup(Entry* a, Entry* tmp, size_t n) {
  if (n < kPassesMin) {
    SortEntries(a, n, 0, 0);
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
  Entry* src = a;
  Entry* dst = tmp;
  for (int pass = 0; pass < 4; ++pass) {
    uint32_t* c = &count[size_t(pass) * 65536];
    const int shift = 16 * pass;
    if (c[(src[0].chunk >> shift) & 0xFFFF] == n) continue;  // one value: nothing to order
    uint32_t sum = 0;
    for (size_t d = 0; d < 65536; ++d) {
      const uint32_t k = c[d];
      c[d] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) dst[c[(src[i].chunk >> shift) & 0xFFFF]++] = src[i];
    std::swap(src, dst);
  }
  if (src != a) std::memcpy(static_cast<void*>(a), src, n * sizeof(Entry));
  // Then each run of equal chunks by the rest of its keys.
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && a[j].chunk == a[i].chunk) ++j;
    if (j - i > 1) SortEntries(a + i, j - i, 0, 8);
    i = j;
  }
}

void KeySorter::SortInMemory(const Ready& ready) {
  Entry* a = reinterpret_cast<Entry*>(entries_.p);
  const size_t n = count_;
  const unsigned threads = unsigned(std::min<size_t>(threads_, n / kKeysPerThread));
  if (threads >= 2) {
    SortInParallel(threads, ready);
    return;
  }
  if (n >= kPassesMin) scratch_.Grow(n * sizeof(Entry), run_dir_);
  SortGroup(a, reinterpret_cast<Entry*>(scratch_.p), n);
  scratch_.Free();
  ready(a, n);
}

// The entries go from entries_ to scratch_ by one digit of their chunks, the
// first 16 bits in which they are not all alike, so that each group holds the
// keys of one digit value and the groups stand in index order. Each group is
// then sorted where it lies (with its share of entries_ as scratch) by
// whichever thread takes it next; the caller's thread hands the groups on in
// order as they are done, and sorts groups too while it would be waiting.
void KeySorter::SortInParallel(unsigned threads, const Ready& ready) {
  Entry* a = reinterpret_cast<Entry*>(entries_.p);
  const size_t n = count_;
  scratch_.Grow(n * sizeof(Entry), run_dir_);
  Entry* b = reinterpret_cast<Entry*>(scratch_.p);

  std::vector<uint64_t> differ(threads, 0);
  RunParallel(threads, [&](unsigned t) {
    auto [lo, hi] = SliceOf(n, threads, t);
    uint64_t d = 0;
    for (size_t i = lo; i < hi; ++i) d |= a[i].chunk ^ a[0].chunk;
    differ[t] = d;
  });
  uint64_t all = 0;
  for (uint64_t d : differ) all |= d;
  if (all == 0) {
    // Every chunk alike: the keys differ (if at all) further on, where one
    // group has no digit to split by.
    SortEntries(a, n, 0, 8);
    scratch_.Free();
    ready(a, n);
    return;
  }
  const int shared = std::countl_zero(all) / 8;
  const int shift = std::max(0, 48 - 8 * shared);
  auto digit = [shift](const Entry& e) { return size_t((e.chunk >> shift) & 0xFFFF); };

  // Each thread counts its slice; a slice's entries then go, in their order,
  // after those of the slices before it: the split keeps record order.
  std::vector<std::vector<uint32_t>> place(threads);
  RunParallel(threads, [&](unsigned t) {
    std::vector<uint32_t>& c = place[t];
    c.assign(65536, 0);
    auto [lo, hi] = SliceOf(n, threads, t);
    for (size_t i = lo; i < hi; ++i) ++c[digit(a[i])];
  });
  struct Group {
    size_t start, n;
  };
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
  place.clear();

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
    SortGroup(b + groups[g].start, a + groups[g].start, groups[g].n);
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
  scratch_.Free();
}

void KeySorter::SpillRun() {
  std::string tmpl = run_dir_ + "/.kvsort-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw RunError(tmpl, kEgCreate, kSubCreate, "Greška stvaranja datoteke");
  // Nameless from the start: whatever ends the rebuild, nothing is left behind.
  unlink(tmpl.c_str());
  runs_.push_back(tmpl);
  run_fds_.push_back(fd);
  {
    // The run holds weighted keys, so the merge compares plain bytes.
    std::vector<uint8_t> out;
    const size_t batch = std::max<size_t>(1, (1 << 20) / rec_size_);
    out.reserve(batch * rec_size_);
    SortInMemory([&](const Entry* e, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* k = keys_.p + size_t(e[i].at) * key_size_;
        for (size_t j = 0; j < key_size_; ++j) out.push_back(fwd_[k[j]]);
        // Big-endian, so that equal keys merge in record order as plain bytes.
        out.resize(out.size() + 4);
        base::EncodeBe32(out.data() + out.size() - 4, e[i].recno);
        if (out.size() >= batch * rec_size_) {
          WriteAll(fd, out.data(), out.size(), tmpl);
          out.clear();
        }
      }
    });
    WriteAll(fd, out.data(), out.size(), tmpl);
  }
  count_ = 0;
}

void KeySorter::EmitMerged(const uint8_t* rec, KeySink& sink, bool unique) {
  if (unique) {
    if (have_last_ && std::memcmp(last_.data(), rec, key_size_) == 0) return;
    std::memcpy(last_.data(), rec, key_size_);
    have_last_ = true;
  }
  for (size_t i = 0; i < key_size_; ++i) out_key_[i] = char(back_[rec[i]]);
  sink.Put(out_key_, base::DecodeBe32(rec + key_size_));
}

void KeySorter::Finish(KeySink& sink, bool unique) {
  last_.assign(key_size_, 0);
  have_last_ = false;
  if (runs_.empty()) {
    const char* keys = reinterpret_cast<const char*>(keys_.p);
    const char* last = nullptr;
    size_t handed = 0, given = 0;
    constexpr size_t kAhead = 16;
    SortInMemory([&](const Entry* e, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(keys + size_t(e[i + kAhead].at) * key_size_);
        const char* k = keys + size_t(e[i].at) * key_size_;
        // Equal bytes are equal keys: the weights are one to one.
        if (unique && last && std::memcmp(last, k, key_size_) == 0) continue;
        last = k;
        sink.Put(std::string_view(k, key_size_), e[i].recno);
      }
      // Entries handed on go back to the system as we go, so the page cache
      // that the written index fills can take their memory rather than new.
      // Ranges come in order and fill the front of whichever array holds them.
      handed += n;
      const size_t upto = handed * sizeof(Entry) / kHugePage * kHugePage;
      if (upto > given) {
        for (Region* r : {&entries_, &scratch_}) {
          if (r->p && upto <= r->cap) madvise(r->p + given, upto - given, MADV_DONTNEED);
        }
        given = upto;
      }
    });
    return;
  }
  if (count_ > 0) SpillRun();
  keys_.Free();
  entries_.Free();
  // Each run gets an equal share of the budget as its read buffer.
  size_t per = std::max<size_t>(budget_records_ * (key_size_ + 2 * sizeof(Entry)) / runs_.size(), 64 * 1024);
  per = std::max(per - per % rec_size_, rec_size_ * 4);
  per = std::min<size_t>(per, 4 * 1024 * 1024 / rec_size_ * rec_size_ + rec_size_ * 4);
  std::vector<RunReader> readers(runs_.size());
  struct Closer {
    std::vector<RunReader>& r;
    ~Closer() {
      for (auto& x : r) {
        if (x.fd >= 0) close(x.fd);
      }
    }
  } closer{readers};
  for (size_t i = 0; i < runs_.size(); ++i) {
    RunReader& r = readers[i];
    r.path = runs_[i];
    r.rec = rec_size_;
    r.buf.resize(per);
    r.fd = dup(run_fds_[i]);
    if (r.fd < 0 || lseek(r.fd, 0, SEEK_SET) != 0) throw RunError(r.path, kEgOpen, kSubOpen, "Greška otvaranja");
  }
  const size_t rs = rec_size_;
  auto greater = [&](size_t a, size_t b) {
    return std::memcmp(readers[a].Head(), readers[b].Head(), rs) > 0;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  for (size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].Fill()) heap.push(i);
  }
  while (!heap.empty()) {
    size_t i = heap.top();
    heap.pop();
    EmitMerged(readers[i].Head(), sink, unique);
    if (readers[i].Advance()) heap.push(i);
  }
}

}  // namespace kv::xb::ntx
