#include "platform/base/kept_memory.h"

#include <cstring>

#include <gtest/gtest.h>

namespace kv::base {
namespace {

// A block given back is handed out again, and to one owner only: two live
// buffers never share their bytes.
TEST(KeptMemory, AKeptBlockGoesToOneOwnerAtATime) {
  constexpr size_t kSize = 1 << 20;
  const uint8_t* first = nullptr;
  {
    Buffer a(kSize);
    std::memset(a.data(), 0x5A, kSize);
    first = reinterpret_cast<const uint8_t*>(a.data());
  }
  Buffer b(kSize / 2), c(kSize / 2);
  char* pb = b.data();
  char* pc = c.data();
  EXPECT_TRUE(reinterpret_cast<uint8_t*>(pb) == first || reinterpret_cast<uint8_t*>(pc) == first);
  EXPECT_NE(pb, pc);
  std::memset(pb, 1, b.capacity());
  std::memset(pc, 2, c.capacity());
  EXPECT_EQ(pb[b.capacity() - 1], 1);
  EXPECT_EQ(pc[0], 2);
}

}  // namespace
}  // namespace kv::base
