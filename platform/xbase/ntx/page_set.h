// The pages of an index file that a walk has reached.
//
// One bit per page, in blocks made only where a reached page lies, so that
// the memory follows the pages reached and never the size of the file: a
// sparse file may claim terabytes it does not hold. Page offsets are 32-bit,
// so there are at most 2^22 pages and 512 KiB of bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::xb::ntx {

class PageSet {
 public:
  // Marks page `n`; false when it was marked already.
  bool Insert(uint32_t n);
  void Clear() { blocks_.clear(); }

 private:
  static constexpr uint32_t kBlockShift = 15;  // 32768 pages, 32 MiB of file, per 4 KiB block
  using Block = std::array<uint64_t, (size_t(1) << kBlockShift) / 64>;
  std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace kv::xb::ntx
