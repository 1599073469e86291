#include "platform/xbase/ntx/key_sort.h"

#include <algorithm>
#include <cstring>

namespace kv::xb::ntx {

namespace {

// Fewer keys than this per thread are not worth a thread.
constexpr size_t kKeysPerThread = 16384;

}  // namespace

KeySorter::KeySorter(size_t key_size, bool descending, cp::CodePage page, std::string run_dir,
                     size_t budget_bytes, unsigned threads)
    : key_size_(key_size),
      run_dir_(std::move(run_dir)),
      threads_(std::max(threads, 1u)),
      runs_(run_dir_, key_size_, fwd_, back_) {
  const cp::Weights& w = cp::KeyWeights(page);
  for (int b = 0; b < 256; ++b) {
    uint8_t t = w[b];
    if (descending) t = uint8_t(255 - t);
    fwd_[b] = t;
    back_[t] = uint8_t(b);
  }
  // Each key costs its bytes, its entry and the entry's room in the sort's
  // scratch array.
  budget_records_ = std::max<size_t>(budget_bytes / (key_size_ + 2 * sizeof(SortEntry)), 2);
}

KeySorter::~KeySorter() = default;

void KeySorter::Room(size_t n) {
  n = std::min(n, budget_records_);
  if (n * key_size_ > keys_.capacity() || n * sizeof(SortEntry) > entries_.capacity()) {
    // Grow geometrically but never past the budget (remapping moves no bytes).
    const size_t want = std::max(n, std::min(keys_.capacity() / key_size_ * 2, budget_records_));
    keys_.Grow(want * key_size_, run_dir_);
    entries_.Grow(want * sizeof(SortEntry), run_dir_);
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
  entries_.Grow(n * sizeof(SortEntry), run_dir_);
}

void KeySorter::SortInMemory(const SortedRange& ready) {
  const size_t n = count_;
  const unsigned threads = unsigned(std::min<size_t>(threads_, n / kKeysPerThread));
  if (threads < 2) {
    if (n >= kPassesMin) scratch_.Grow(n * sizeof(SortEntry), run_dir_);
    SortGroup(Keys(), Entries(), reinterpret_cast<SortEntry*>(scratch_.data()), n);
    scratch_.Free();
    ready(Entries(), n);
    return;
  }
  scratch_.Grow(n * sizeof(SortEntry), run_dir_);
  SortInParallel(Keys(), Entries(), reinterpret_cast<SortEntry*>(scratch_.data()), n, threads, ready);
  scratch_.Free();
}

void KeySorter::SpillRun() {
  runs_.Start();
  SortInMemory([&](const SortEntry* e, size_t n) {
    for (size_t i = 0; i < n; ++i) runs_.Add(Keys().Key(e[i]), e[i].recno);
  });
  runs_.End();
  count_ = 0;
}

void KeySorter::Finish(KeySink& sink, bool unique) {
  if (runs_.count() == 0) {
    const SortKeys keys = Keys();
    const uint8_t* last = nullptr;
    size_t handed = 0, given = 0;
    constexpr size_t kAhead = 16;
    SortInMemory([&](const SortEntry* e, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(keys.Key(e[i + kAhead]));
        const uint8_t* k = keys.Key(e[i]);
        // Equal bytes are equal keys: the weights are one to one.
        if (unique && last && std::memcmp(last, k, key_size_) == 0) continue;
        last = k;
        sink.Put(std::string_view(reinterpret_cast<const char*>(k), key_size_), e[i].recno);
      }
      // Entries handed on go back to the system as we go, so the page cache
      // that the written index fills can take their memory rather than new.
      // Ranges come in order and fill the front of whichever array holds them.
      handed += n;
      const size_t upto = handed * sizeof(SortEntry) / MemoryRegion::kGiveBackUnit * MemoryRegion::kGiveBackUnit;
      if (upto > given) {
        entries_.GiveBack(given, upto);
        scratch_.GiveBack(given, upto);
        given = upto;
      }
    });
    return;
  }
  if (count_ > 0) SpillRun();
  keys_.Free();
  entries_.Free();
  // Each run gets an equal share of the budget as its read buffer.
  const size_t budget = budget_records_ * (key_size_ + 2 * sizeof(SortEntry));
  runs_.Merge(sink, unique, std::max<size_t>(budget / runs_.count(), 64 * 1024));
}

}  // namespace kv::xb::ntx
