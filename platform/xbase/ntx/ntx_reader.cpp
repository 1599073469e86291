/*
 * Walks an NTX tree's keys in index order with an explicit stack: First descends the leftmost
 * path, Next steps one key on, and Settle turns the top frame into recno_ and key_, popping
 * finished pages. pages_ keeps one buffer per depth, and Load checks every page it reads.
 */
#include "platform/xbase/ntx/ntx_reader.h"


#include <cerrno>

#include "platform/base/coding.h"
#include "platform/base/os_file.h"
#include "platform/base/read_at.h"

namespace kv::xb::ntx {

namespace {

bool ReadAt(int fd, char* buf, size_t len, uint64_t offset) {
  return base::ReadAt(fd, buf, len, offset) == static_cast<int64_t>(len);
}

}  // namespace

Reader::Reader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  base::os::Info info;
  if (!base::os::InfoOf(fd_, info)) throw Corrupt(path_);
  file_size_ = info.size;
  std::string page0(kPageSize, '\0');
  if (file_size_ < kPageSize || !ReadAt(fd_, page0.data(), kPageSize, 0)) throw Corrupt(path_);
  header_ = ParseHeader(page0, file_size_, path_);
  key_.reserve(header_.key_size);
}

void Reader::Load(uint32_t offset, Page& into) {
  // Rejects offset 0, which is the header page, and widens before adding so that an offset near 4
  // GiB cannot wrap.
  if (offset % kPageSize != 0 || offset < kPageSize || uint64_t(offset) + kPageSize > file_size_) {
    throw Corrupt(path_);
  }
  // A second visit to a page in one walk means a loop or a child shared by two parents.
  if (!visited_.Insert(offset / kPageSize)) throw Corrupt(path_);
  into.bytes.resize(kPageSize);
  if (!ReadAt(fd_, into.bytes.data(), kPageSize, offset)) throw Corrupt(path_);
  into.offset = offset;
  into.count = base::DecodeLe16(into.bytes, 0);
  if (into.count > header_.max_items) throw Corrupt(path_);
  // Every named slot of the page must lie inside the slot area.
  const uint32_t lo = SlotsStart(header_.max_items);
  // Checks count + 1 slots, because the slot past the last key holds the rightmost child pointer
  // that Next reads.
  for (uint16_t i = 0; i <= into.count; ++i) {
    uint32_t at = base::DecodeLe16(into.bytes, 2 + 2 * size_t(i));
    if (at < lo || at + header_.item_size > kPageSize) throw Corrupt(path_);
  }
}

uint16_t Reader::SlotOffset(const Page& p, uint16_t i) const { return base::DecodeLe16(p.bytes, 2 + 2 * size_t(i)); }

// The child page offset is the first four bytes of an item, and 0 marks a leaf.
uint32_t Reader::Child(const Page& p, uint16_t i) const { return base::DecodeLe32(p.bytes, SlotOffset(p, i)); }

void Reader::Descend(uint32_t offset) {
  while (true) {
    if (stack_.size() >= size_t(kMaxDepth)) throw Corrupt(path_);
    const size_t depth = stack_.size();
    if (pages_.size() <= depth) pages_.resize(depth + 1);
    Load(offset, pages_[depth]);
    stack_.push_back(Frame{uint32_t(depth), 0});
    uint32_t child = Child(pages_[depth], 0);
    if (child == 0) return;
    offset = child;
  }
}

// From the current frame position, finds the next key to yield: either key
// `pos` of the top page, or climbs to the parent when the page is done.
bool Reader::Settle() {
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    const Page& p = pages_[f.page_index];
    if (f.pos < p.count) {
      uint16_t at = SlotOffset(p, f.pos);
      // An item is a 4-byte child offset, then the record number at +4, then the key at +8.
      recno_ = base::DecodeLe32(p.bytes, at + 4u);
      key_.assign(p.bytes.data() + at + 8, header_.key_size);
      eof_ = false;
      return true;
    }
    // The parent's pos is the key between the finished subtree and the next one, so that key is
    // yielded next.
    stack_.pop_back();
  }
  eof_ = true;
  recno_ = 0;
  key_.clear();
  return false;
}

bool Reader::First() {
  stack_.clear();
  visited_.Clear();
  Descend(header_.root);
  return Settle();
}

bool Reader::Next() {
  if (eof_ || stack_.empty()) return false;
  Frame& f = stack_.back();
  const Page& p = pages_[f.page_index];
  ++f.pos;  // key f.pos - 1 taken; next its right neighbour's subtree
  // When pos equals count, this is the trailing slot and its rightmost subtree. f and p are not
  // used past Descend, which may grow stack_ and pages_.
  uint32_t child = Child(p, f.pos);
  if (child != 0) Descend(child);
  return Settle();
}

}  // namespace kv::xb::ntx
