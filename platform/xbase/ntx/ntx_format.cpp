/*
 * Converts Header to and from page 0: little-endian words at bytes 0 to 21, the key expression at
 * 22, the unique and descending flags at 278 and 280, the condition at 282. NewHeader derives
 * every size from the key size, and ParseHeader checks each field against the others and the file
 * size before returning one.
 */
#include "platform/xbase/ntx/ntx_format.h"

#include <cstring>

#include "platform/base/coding.h"
#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::ntx {

namespace {

// A stored expression: the bytes before the first zero of its field; a field
// without a zero byte has no end and marks the file as damaged.
bool ReadExpr(std::string_view page0, size_t at, std::string& out) {
  std::string_view field = page0.substr(at, kExprFieldSize);
  size_t end = field.find('\0');
  if (end == std::string_view::npos) return false;
  out.assign(field.substr(0, end));
  return true;
}

}  // namespace

uint16_t MaxItemsFor(int key_size) {
  // Key size 10: 1022 / 20 = 51, less one is 50, already even. Key size 1: 1022 / 11 = 92, less
  // one is 91, rounded down to 90. Key size 256: 1022 / 266 = 3, less one is 2.
  int per = 1022 / (key_size + 8 + 2) - 1;
  return uint16_t(per & ~1);
}

Header NewHeader(std::string key_expr, std::string for_expr, int key_size, int decimals,
                 bool unique, bool descending) {
  Header h;
  // The signature records whether the file has a condition.
  h.signature = for_expr.empty() ? kSignature : kSignatureWithFor;
  h.version = 1;
  h.key_size = uint16_t(key_size);
  h.item_size = uint16_t(key_size + 8);
  h.decimals = uint16_t(decimals);
  h.max_items = MaxItemsFor(key_size);
  // ParseHeader rejects any half page other than this.
  h.half_page = h.max_items / 2;
  h.key_expr = std::move(key_expr);
  h.for_expr = std::move(for_expr);
  h.unique = unique;
  h.descending = descending;
  return h;
}

std::string SerializeHeader(const Header& h) {
  std::string b(kPageSize, '\0');
  base::EncodeLe16(b, 0, h.signature);
  base::EncodeLe16(b, 2, h.version);
  base::EncodeLe32(b, 4, h.root);
  base::EncodeLe32(b, 8, h.free_page);
  base::EncodeLe16(b, 12, h.item_size);
  base::EncodeLe16(b, 14, h.key_size);
  base::EncodeLe16(b, 16, h.decimals);
  base::EncodeLe16(b, 18, h.max_items);
  base::EncodeLe16(b, 20, h.half_page);
  // The fields keep a terminating zero, so a text is cut to 255 bytes.
  std::memcpy(&b[22], h.key_expr.data(), std::min<size_t>(h.key_expr.size(), kExprFieldSize - 1));
  b[278] = h.unique ? 1 : 0;
  b[280] = h.descending ? 1 : 0;
  std::memcpy(&b[282], h.for_expr.data(), std::min<size_t>(h.for_expr.size(), kExprFieldSize - 1));
  return b;
}

Error Corrupt(const std::string& path) {
  return dbf::MakeError(dbf::Fault::kIndexDamaged, path);
}

Error CorruptWith(const std::string& path, const Error& cause) {
  Error e = Corrupt(path);
  // A cause without a description leaves Corrupt's own in place.
  if (!cause.description.empty()) e.description = cause.description;
  return e;
}

Header ParseHeader(std::string_view page0, uint64_t file_size, const std::string& path) {
  // Both the buffer and the file must hold a whole header page.
  if (page0.size() < kPageSize || file_size < kPageSize) throw Corrupt(path);
  Header h;
  h.signature = base::DecodeLe16(page0, 0);
  h.version = base::DecodeLe16(page0, 2);
  h.root = base::DecodeLe32(page0, 4);
  h.free_page = base::DecodeLe32(page0, 8);
  h.item_size = base::DecodeLe16(page0, 12);
  h.key_size = base::DecodeLe16(page0, 14);
  h.decimals = base::DecodeLe16(page0, 16);
  h.max_items = base::DecodeLe16(page0, 18);
  h.half_page = base::DecodeLe16(page0, 20);
  if (h.signature != kSignature && h.signature != kSignatureWithFor) throw Corrupt(path);
  // The version word counts changes; zero is never written.
  if (h.version == 0) throw Corrupt(path);
  // An item is a 4-byte child offset and a 4-byte record number before the key, hence the 8.
  if (h.key_size < 1 || h.key_size > kMaxKeySize || h.item_size != h.key_size + 8) {
    throw Corrupt(path);
  }
  if (h.decimals > h.key_size) throw Corrupt(path);
  // Every slot must fit in its page, and the half page is what splits use.
  if (h.max_items < 2 || SlotsStart(h.max_items) + (uint32_t(h.max_items) + 1) * h.item_size >
                             kPageSize) {
    // For max 50 and item size 18 the slots end at 104 + 51 * 18 = 1022 bytes, inside the page.
    throw Corrupt(path);
  }
  if (h.half_page != h.max_items / 2) throw Corrupt(path);
  auto page_ok = [&](uint32_t off) {
    // A page must start on a page boundary, past the header, and end within the file: a 3072-byte
    // file admits only 1024 and 2048.
    return off % kPageSize == 0 && off >= kPageSize && uint64_t(off) + kPageSize <= file_size;
  };
  if (!page_ok(h.root)) throw Corrupt(path);
  // Zero is accepted as it is; any other free page must pass the same test as the root.
  if (h.free_page != 0 && !page_ok(h.free_page)) throw Corrupt(path);
  // The key expression must be present, while an empty condition stands for none.
  if (!ReadExpr(page0, 22, h.key_expr) || h.key_expr.empty()) throw Corrupt(path);
  if (!ReadExpr(page0, 282, h.for_expr)) throw Corrupt(path);
  h.unique = page0[278] != 0;
  h.descending = page0[280] != 0;
  return h;
}

}  // namespace kv::xb::ntx
