#include "platform/xbase/ntx/memory_region.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/base/kept_memory.h"
#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::ntx {

namespace {

constexpr size_t kHugePage = MemoryRegion::kGiveBackUnit;
constexpr size_t kHugeFrom = 32 * kHugePage;

}  // namespace

void MemoryRegion::Grow(size_t bytes, const std::string& where) {
  // Huge pages only where they pay: each one is cleared whole when first touched.
  const bool huge = bytes >= kHugeFrom;
  const size_t unit = huge ? kHugePage : base::kBlockUnit;
  bytes = (bytes + unit - 1) / unit * unit;
  if (bytes <= cap_) return;
  void* q = MAP_FAILED;
  if (p_ != nullptr) {
    q = mremap(p_, cap_, bytes, MREMAP_MAYMOVE);
  } else if (!huge) {
    // Memory some earlier rebuild used, where there is such.
    const base::Block b = base::TakeBlock(bytes);
    if (b.p != nullptr) {
      p_ = b.p;
      cap_ = b.cap;
      return;
    }
  } else {
    q = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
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
  if (p_ != nullptr) {
    if (cap_ >= kHugeFrom) {
      munmap(p_, cap_);
    } else {
      base::GiveBlock({p_, cap_});
    }
  }
  p_ = nullptr;
  cap_ = 0;
}

}  // namespace kv::xb::ntx
