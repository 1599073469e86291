#include "platform/xbase/ntx/memory_region.h"

#include <cstring>

#include <gtest/gtest.h>

namespace kv::xb::ntx {
namespace {

// A freed region is kept for the next one, and a kept region goes to one
// owner only: two live regions never share their bytes.
TEST(MemoryRegion, AKeptRegionGoesToOneOwnerAtATime) {
  constexpr size_t kSize = 1 << 20;
  uint8_t* first = nullptr;
  {
    MemoryRegion a;
    a.Grow(kSize, "t");
    std::memset(a.data(), 0x5A, kSize);
    first = a.data();
  }
  MemoryRegion b, c;
  b.Grow(kSize / 2, "t");
  c.Grow(kSize / 2, "t");
  EXPECT_TRUE(b.data() == first || c.data() == first);
  EXPECT_NE(b.data(), c.data());
  ASSERT_GE(b.capacity(), kSize / 2);
  ASSERT_GE(c.capacity(), kSize / 2);
  std::memset(b.data(), 1, b.capacity());
  std::memset(c.data(), 2, c.capacity());
  EXPECT_EQ(b.data()[b.capacity() - 1], 1);
  EXPECT_EQ(c.data()[0], 2);
  // Growing a reused region keeps what it holds.
  b.Grow(4 * kSize, "t");
  EXPECT_EQ(b.data()[0], 1);
  EXPECT_EQ(b.data()[kSize / 2 - 1], 1);
}

}  // namespace
}  // namespace kv::xb::ntx
