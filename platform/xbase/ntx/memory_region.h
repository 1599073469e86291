// Anonymous memory grown in place, for the large arrays of an index rebuild:
// huge pages where the system gives them (a rebuild touches all of it once,
// and small pages cost a fault each), grown by remapping, so no byte moves.
//
// A job rebuilds index after index, mostly of similar size: regions up to a
// bound are kept when freed and handed to the next rebuild as they are, so
// that it touches pages it already has, where fresh ones would cost a fault
// each and their return a flush of every core's address cache.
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
  // Gives the region up: kept for another region's Grow, or unmapped.
  void Free();

  uint8_t* data() const { return p_; }
  size_t capacity() const { return cap_; }

  // The unit in which memory handed on is given back.
  static constexpr size_t kGiveBackUnit = 2 * 1024 * 1024;
  // What the regions kept for reuse may hold together, at most.
  static constexpr size_t kKeptBytes = 32 * 1024 * 1024;

 private:
  uint8_t* p_ = nullptr;
  size_t cap_ = 0;
};

}  // namespace kv::xb::ntx
