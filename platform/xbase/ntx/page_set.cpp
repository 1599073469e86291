/*
 * Marks page numbers in 32768-bit blocks made on first use, reporting a repeat.
 */
#include "platform/xbase/ntx/page_set.h"

namespace kv::xb::ntx {

bool PageSet::Insert(uint32_t n) {
  const size_t b = n >> kBlockShift;
  if (b >= blocks_.size()) blocks_.resize(b + 1);
  if (!blocks_[b]) blocks_[b] = std::make_unique<Block>();
  // Page 40000 falls in block 1, bit 7232, which is word 113, bit 0 of that word.
  const uint32_t bit = n & ((uint32_t(1) << kBlockShift) - 1);
  uint64_t& word = (*blocks_[b])[bit / 64];
  const uint64_t mask = uint64_t(1) << (bit % 64);
  if (word & mask) return false;
  word |= mask;
  return true;
}

}  // namespace kv::xb::ntx
