#include "platform/xbase/ntx/memory_region.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::ntx {

namespace {

constexpr size_t kHugePage = MemoryRegion::kGiveBackUnit;
constexpr size_t kSmallPage = 64 * 1024;
constexpr size_t kHugeFrom = 32 * kHugePage;

}  // namespace

void MemoryRegion::Grow(size_t bytes, const std::string& where) {
  // Huge pages only where they pay: each one is cleared whole when first touched.
  const bool huge = bytes >= kHugeFrom;
  const size_t unit = huge ? kHugePage : kSmallPage;
  bytes = (bytes + unit - 1) / unit * unit;
  if (bytes <= cap_) return;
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
  if (p_) munmap(p_, cap_);
  p_ = nullptr;
  cap_ = 0;
}

}  // namespace kv::xb::ntx
