/*
 * Keeps given-back blocks in one list under a mutex and hands out the smallest block that fits,
 * mapping fresh pages only when none does.
 */
#include "platform/base/kept_memory.h"

#include <mutex>
#include <new>
#include <vector>

#include "platform/base/os_process.h"

namespace kv::base {

namespace {

constexpr size_t kKeptBlocks = 16;

std::mutex mu;
std::vector<Block> kept;  // at most kKeptBlocks, kKeptBytes together
size_t kept_bytes = 0;

}  // namespace

Block TakeBlock(size_t bytes) {
  // Rounds up to whole units: 100000 bytes becomes 131072; zero stays zero, so it gets one unit.
  bytes = (bytes + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
  if (bytes == 0) bytes = kBlockUnit;
  {
    std::lock_guard<std::mutex> lock(mu);
    size_t best = kept.size();
    for (size_t i = 0; i < kept.size(); ++i) {
      // best equal to kept.size() means no fitting block has been found yet.
      if (kept[i].cap >= bytes && (best == kept.size() || kept[i].cap < kept[best].cap)) best = i;
    }
    if (best < kept.size()) {
      const Block b = kept[best];
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
      kept_bytes -= b.cap;
      return b;
    }
  }
  void* p = os::MapPages(bytes);
  if (p == nullptr) return {};
  return {static_cast<uint8_t*>(p), bytes};
}

void GiveBlock(Block b) {
  if (b.p == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mu);
    // A block that would pass either bound is unmapped after the lock is released.
    if (kept.size() < kKeptBlocks && kept_bytes + b.cap <= kKeptBytes) {
      kept.push_back(b);
      kept_bytes += b.cap;
      return;
    }
  }
  os::UnmapPages(b.p, b.cap);
}

void Buffer::Take() {
  block_ = TakeBlock(want_);
  if (block_.p == nullptr) throw std::bad_alloc();
}

}  // namespace kv::base
