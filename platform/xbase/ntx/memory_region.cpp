#include "platform/xbase/ntx/memory_region.h"

#include <sys/mman.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::ntx {

namespace {

constexpr size_t kHugePage = MemoryRegion::kGiveBackUnit;
constexpr size_t kSmallPage = 64 * 1024;
constexpr size_t kHugeFrom = 32 * kHugePage;
constexpr size_t kKeptRegions = 8;

struct Kept {
  uint8_t* p;
  size_t cap;
};

std::mutex kept_mu;
std::vector<Kept> kept;  // at most kKeptRegions, kKeptBytes together
size_t kept_bytes = 0;

// The smallest kept region of at least `bytes`, taken from the pool; null
// when none is large enough.
Kept TakeKept(size_t bytes) {
  std::lock_guard<std::mutex> lock(kept_mu);
  size_t best = kept.size();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].cap >= bytes && (best == kept.size() || kept[i].cap < kept[best].cap)) best = i;
  }
  if (best == kept.size()) return {nullptr, 0};
  const Kept k = kept[best];
  kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
  kept_bytes -= k.cap;
  return k;
}

// Whether the pool took the region.
bool Keep(uint8_t* p, size_t cap) {
  std::lock_guard<std::mutex> lock(kept_mu);
  if (kept.size() == kKeptRegions || kept_bytes + cap > MemoryRegion::kKeptBytes) return false;
  kept.push_back({p, cap});
  kept_bytes += cap;
  return true;
}

}  // namespace

void MemoryRegion::Grow(size_t bytes, const std::string& where) {
  // Huge pages only where they pay: each one is cleared whole when first touched.
  const bool huge = bytes >= kHugeFrom;
  const size_t unit = huge ? kHugePage : kSmallPage;
  bytes = (bytes + unit - 1) / unit * unit;
  if (bytes <= cap_) return;
  if (p_ == nullptr && !huge) {
    if (const Kept k = TakeKept(bytes); k.p != nullptr) {
      p_ = k.p;
      cap_ = k.cap;
      return;
    }
  }
  void* q = p_ ? mremap(p_, cap_, bytes, MREMAP_MAYMOVE)
               : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (q == MAP_FAILED) {
    throw dbf::MakeError(dbf::Fault::kOutOfMemory, where, errno);
  }
  if (huge) madvise(q, bytes, MADV_HUGEPAGE);
  p_ = static_cast<uint8_t*>(q);
  cap_ = bytes;
}

void MemoryRegion::GiveBack(size_t from, size_t upto) {
  if (p_ && from < upto && upto <= cap_) madvise(p_ + from, upto - from, MADV_DONTNEED);
}

void MemoryRegion::Free() {
  if (p_ && (cap_ >= kHugeFrom || !Keep(p_, cap_))) munmap(p_, cap_);
  p_ = nullptr;
  cap_ = 0;
}

}  // namespace kv::xb::ntx
