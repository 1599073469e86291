/*
 * Gives MemoryRegion its pages: Grow picks the page unit by size, grows a region in place, takes a
 * kept block for a small first request or maps fresh pages for a large one; Free returns small
 * regions to the kept store and unmaps large ones.
 */
#include "platform/xbase/ntx/memory_region.h"

#include <cerrno>

#include "platform/base/kept_memory.h"
#include "platform/base/os_process.h"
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
  // Rounds up to whole units: 65 MiB is at least kHugeFrom (64 MiB), so it becomes 66 MiB,
  // thirty-three 2 MiB pages.
  bytes = (bytes + unit - 1) / unit * unit;
  if (bytes <= cap_) return;
  void* q = nullptr;
  if (p_ != nullptr) {
    q = base::os::GrowPages(p_, cap_, bytes);
  } else if (!huge) {
    // Memory some earlier rebuild used, where there is such.
    const base::Block b = base::TakeBlock(bytes);
    if (b.p != nullptr) {
      p_ = b.p;
      cap_ = b.cap;
      return;
    }
  } else {
    q = base::os::MapPages(bytes);
  }
  if (q == nullptr) {
    throw dbf::MakeError(dbf::Fault::kOutOfMemory, where, errno);
  }
  if (huge) base::os::PreferHugePages(q, bytes);
  p_ = static_cast<uint8_t*>(q);
  cap_ = bytes;
}

void MemoryRegion::GiveBack(size_t from, size_t upto) {
  // A range that is empty or reaches past the capacity is ignored.
  if (p_ && from < upto && upto <= cap_) base::os::DropPages(p_ + from, upto - from);
}

void MemoryRegion::Free() {
  if (p_ != nullptr) {
    // Split at the same size as Grow's choice of huge pages, so a region that size or larger is
    // unmapped rather than kept.
    if (cap_ >= kHugeFrom) {
      base::os::UnmapPages(p_, cap_);
    } else {
      base::GiveBlock({p_, cap_});
    }
  }
  p_ = nullptr;
  cap_ = 0;
}

}  // namespace kv::xb::ntx
