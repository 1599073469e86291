// Where the keys of an index rebuild go once they are in index order.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::xb::ntx {

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Put(std::string_view key, uint32_t recno) = 0;
};

}  // namespace kv::xb::ntx
