// Reading an NTX file: its header and its keys in index order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/ntx/ntx_format.h"
#include "platform/xbase/ntx/page_set.h"

namespace kv::xb::ntx {

// Walks the keys of an open index file (the descriptor stays the caller's).
// Every page read is checked; a damaged page, a child pointer outside the
// file, a tree deeper than any real file or a page met twice throws the
// corruption error naming `path`, so a looping file cannot hang the walk.
class Reader {
 public:
  // Reads and checks the header.
  Reader(int fd, std::string path);

  const Header& header() const { return header_; }

  // Positions on the first key in index order; false when the index is empty.
  bool First();
  // The next key; false past the last one.
  bool Next();
  bool Eof() const { return eof_; }
  uint32_t RecNo() const { return recno_; }
  std::string_view Key() const { return key_; }

 private:
  struct Page {
    uint32_t offset = 0;
    uint16_t count = 0;
    std::string bytes;
  };
  struct Frame {
    uint32_t page_index;  // into pages_
    uint16_t pos;         // next item of this page to take
  };

  void Load(uint32_t offset, Page& into);
  uint32_t Child(const Page& p, uint16_t i) const;
  uint16_t SlotOffset(const Page& p, uint16_t i) const;
  // Goes down the leftmost path from the page at `offset`.
  void Descend(uint32_t offset);
  bool Settle();

  int fd_;
  std::string path_;
  Header header_;
  uint64_t file_size_ = 0;
  std::vector<Page> pages_;   // pages_[d]: the page at depth d of the current path
  std::vector<Frame> stack_;
  PageSet visited_;
  bool eof_ = true;
  uint32_t recno_ = 0;
  std::string key_;
};

// The deepest tree a walk follows; a fresh build of a full file stays far below it.
inline constexpr int kMaxDepth = 32;

}  // namespace kv::xb::ntx
