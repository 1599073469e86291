// The NTX index file: a 1024-byte header, then 1024-byte pages of a B-tree.
//
// Page offsets are byte offsets from the start of the file. A page holds an
// item count, an offset table naming max + 1 item slots, and the slots; an
// item is a child page offset, a record number and the key bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/core/error.h"

namespace kv::xb::ntx {

inline constexpr uint32_t kPageSize = 1024;
inline constexpr uint16_t kSignature = 6;
inline constexpr uint16_t kSignatureWithFor = 7;
inline constexpr int kMaxKeySize = 256;
inline constexpr int kExprFieldSize = 256;

struct Header {
  uint16_t signature = kSignature;
  uint16_t version = 1;
  uint32_t root = 0;
  uint32_t free_page = 0;
  uint16_t item_size = 0;
  uint16_t key_size = 0;
  uint16_t decimals = 0;
  uint16_t max_items = 0;
  uint16_t half_page = 0;
  std::string key_expr;
  std::string for_expr;  // empty: no condition
  bool unique = false;
  bool descending = false;
};

// The page capacity a fresh build gives a key size: (1022 div (item size + 2))
// - 1, rounded down to an even number.
uint16_t MaxItemsFor(int key_size);

// A header for a fresh build of `key_size` (1 .. kMaxKeySize); root is left 0.
Header NewHeader(std::string key_expr, std::string for_expr, int key_size, int decimals,
                 bool unique, bool descending);

// The 1024 bytes of page 0.
std::string SerializeHeader(const Header& h);

// Reads and checks page 0 of a file of `file_size` bytes; damage throws the
// index's corruption error naming `path`.
Header ParseHeader(std::string_view page0, uint64_t file_size, const std::string& path);

// Where a page's slot table starts and how long an item is.
inline uint32_t SlotsStart(uint16_t max_items) { return 2 + 2 * (uint32_t(max_items) + 1); }

// The error of a damaged index file: subsystem DBFNTX, corruption, the file's
// name, no operation and no argument list.
Error Corrupt(const std::string& path);
// The same error for `path` carrying another error's description (a stored
// expression that does not compile).
Error CorruptWith(const std::string& path, const Error& cause);

}  // namespace kv::xb::ntx
