// Anonymous memory grown in place, for the large arrays of an index rebuild:
// huge pages where the system gives them (a rebuild touches all of it once,
// and small pages cost a fault each), grown by remapping, so no byte moves.
// Regions too small for huge pages come from, and go back to, the memory
// kept for reuse (base/kept_memory.h): a job rebuilds index after index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::xb::ntx {

class MemoryRegion {
 public:
  MemoryRegion() = default;
  ~MemoryRegion() { Free(); }
  MemoryRegion(const MemoryRegion&) = delete;
  MemoryRegion& operator=(const MemoryRegion&) = delete;

  // At least `bytes` of room, the contents kept (a region that had none may
  // hold anything); out of memory is the table engine's error naming `where`.
  void Grow(size_t bytes, const std::string& where);
  // Gives the bytes below `upto` (a multiple of kGiveBackUnit) back to the
  // system: they read as zeros afterwards.
  void GiveBack(size_t from, size_t upto);
  // Gives the region up: kept for reuse, or unmapped.
  void Free();

  uint8_t* data() const { return p_; }
  size_t capacity() const { return cap_; }

  // The unit in which memory handed on is given back.
  static constexpr size_t kGiveBackUnit = 2 * 1024 * 1024;

 private:
  uint8_t* p_ = nullptr;
  size_t cap_ = 0;
};

}  // namespace kv::xb::ntx
