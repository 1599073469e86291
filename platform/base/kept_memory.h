// Large scratch memory kept for reuse.
//
// A job goes through table after table and index after index, and each wants
// the same few buffers of a megabyte or so. Memory kept from the last one is
// mapped already; fresh memory costs a page fault for every page touched and,
// given back, a flush of every core's address cache. So blocks up to a bound
// are kept when given back and handed out again as they are: their bytes are
// whatever the last owner left, never cleared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::base {

struct Block {
  uint8_t* p = nullptr;
  size_t cap = 0;
};

// The unit blocks come in.
inline constexpr size_t kBlockUnit = 64 * 1024;
// What the kept blocks may hold together, at most.
inline constexpr size_t kKeptBytes = 32 * 1024 * 1024;

// At least `bytes` (rounded up to kBlockUnit): the smallest kept block large
// enough, else fresh memory. p is null (errno set) when the system has none.
Block TakeBlock(size_t bytes);
// Keeps `b` for a later TakeBlock, or unmaps it when the kept blocks are full.
void GiveBlock(Block b);

// A buffer of a fixed capacity, from TakeBlock on first use and given back
// when it goes. Nothing in it is cleared. Out of memory throws std::bad_alloc.
class Buffer {
 public:
  explicit Buffer(size_t capacity) : want_(capacity) {}
  ~Buffer() { GiveBlock(block_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  char* data() {
    if (block_.p == nullptr) Take();
    return reinterpret_cast<char*>(block_.p);
  }
  size_t capacity() const { return want_; }

 private:
  void Take();

  size_t want_;
  Block block_;
};

}  // namespace kv::base
