#include "platform/xbase/ntx/memory_region.h"

#include <cstring>

#include <gtest/gtest.h>

namespace kv::xb::ntx {
namespace {

// A region may start on memory an earlier one gave back; growing it keeps
// what the new owner wrote, not what the old one left.
TEST(MemoryRegion, AReusedRegionKeepsItsOwnBytesAsItGrows) {
  constexpr size_t kSize = 1 << 20;
  {
    MemoryRegion a;
    a.Grow(kSize, "t");
    std::memset(a.data(), 0x5A, kSize);
  }
  MemoryRegion b;
  b.Grow(kSize / 2, "t");
  ASSERT_GE(b.capacity(), kSize / 2);
  std::memset(b.data(), 1, kSize / 2);
  b.Grow(4 * kSize, "t");
  ASSERT_GE(b.capacity(), 4 * kSize);
  EXPECT_EQ(b.data()[0], 1);
  EXPECT_EQ(b.data()[kSize / 2 - 1], 1);
}

}  // namespace
}  // namespace kv::xb::ntx
