#include "platform/xbase/ntx/ntx_builder.h"


#include <cerrno>
#include <cstring>

#include "platform/base/coding.h"
#include "platform/base/file_io.h"
#include "platform/base/os_file.h"
#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::ntx {

namespace {

constexpr size_t kOutChunk = 256 * 1024;

Error WriteError(const std::string& path) {
  return dbf::MakeError(dbf::Fault::kWrite, path, errno);
}

void PWriteAll(int fd, const char* data, size_t len, uint64_t offset, const std::string& path) {
  if (!base::WriteAt(fd, data, len, offset)) throw WriteError(path);
}

uint32_t last_page = kLastPage;

}  // namespace

// Keys fill a level's pages in turns of max + 1: max keys to a page, then one
// up to the level above. So a level below the top takes keys / (max + 1)
// full pages plus its last one, the level above gets keys / (max + 1) keys,
// and the top level is the root's one page.
uint64_t PagesFor(uint64_t keys, uint16_t max_items) {
  uint64_t pages = 1;
  for (uint64_t up = keys / (uint64_t(max_items) + 1); up > 0; up /= uint64_t(max_items) + 1) {
    pages += up + 1;
  }
  return pages;
}

void SetLastPage(uint32_t last) { last_page = last; }

void CheckFits(uint64_t keys, uint16_t max_items, const std::string& path) {
  if (PagesFor(keys, max_items) > last_page) dbf::Raise(dbf::Fault::kTooLarge, path);
}

Builder::Builder(int fd, std::string path, Header header)
    : fd_(fd), path_(std::move(path)), header_(std::move(header)), out_(kOutChunk + kPageSize) {
  ksz_ = header_.key_size;
  max_ = header_.max_items;
  page_.assign(kPageSize, '\0');
  levels_.emplace_back();
  levels_[0].cur = NewNode();
}

Builder::Node Builder::NewNode() const {
  Node n;
  n.child.assign(size_t(max_) + 1, 0);
  n.recno.assign(max_, 0);
  n.keys.assign(size_t(max_) * ksz_, 0);
  return n;
}

uint32_t Builder::NextPage() {
  if (next_page_ > last_page) dbf::Raise(dbf::Fault::kTooLarge, path_);
  return next_page_++;
}

void Builder::Put(std::string_view key, uint32_t recno) { Insert(key.data(), recno); }

void Builder::Insert(const char* key, uint32_t recno) {
  uint32_t child = 0;
  size_t level = 0;
  size_t first_passed = 0;
  while (true) {
    if (level == levels_.size()) {
      levels_.emplace_back();
      levels_.back().cur = NewNode();
    }
    Level& lv = levels_[level];
    Node& cur = lv.cur;
    if (cur.n < max_) {
      cur.child[cur.n] = child;
      cur.recno[cur.n] = recno;
      std::memcpy(&cur.keys[size_t(cur.n) * ksz_], key, ksz_);
      ++cur.n;
      for (size_t l = first_passed; l < level; ++l) levels_[l].sep_level = level;
      return;
    }
    // A full page: what came up last is its rightmost child, and the key
    // goes on up as the separator after it.
    cur.child[max_] = child;
    cur.page_no = NextPage();
    Append(cur);
    std::swap(lv.prev, lv.cur);
    lv.has_prev = true;
    if (lv.cur.child.empty()) lv.cur = NewNode();
    lv.cur.n = 0;
    child = lv.prev.page_no * kPageSize;
    ++level;
  }
}

void Builder::Balance(size_t level) {
  Level& lv = levels_[level];
  Node& p = lv.prev;
  Node& c = lv.cur;
  Node& up = levels_[lv.sep_level].cur;
  const size_t s = size_t(up.n) - 1;  // the separator
  const size_t a = p.n, b = c.n, total = a + b + 1;
  std::vector<char> keys(total * ksz_);
  std::vector<uint32_t> recs(total), kids(total + 1);
  std::memcpy(keys.data(), p.keys.data(), a * ksz_);
  std::memcpy(&keys[a * ksz_], &up.keys[s * ksz_], ksz_);
  std::memcpy(&keys[(a + 1) * ksz_], c.keys.data(), b * ksz_);
  for (size_t i = 0; i < a; ++i) recs[i] = p.recno[i];
  recs[a] = up.recno[s];
  for (size_t i = 0; i < b; ++i) recs[a + 1 + i] = c.recno[i];
  for (size_t i = 0; i <= a; ++i) kids[i] = p.child[i];
  for (size_t i = 0; i <= b; ++i) kids[a + 1 + i] = c.child[i];

  const size_t e = (a + b + 1) / 2;  // the earlier page takes the odd key
  p.n = uint16_t(e);
  std::memcpy(p.keys.data(), keys.data(), e * ksz_);
  for (size_t i = 0; i < e; ++i) p.recno[i] = recs[i];
  for (size_t i = 0; i <= e; ++i) p.child[i] = kids[i];
  std::fill(p.child.begin() + e + 1, p.child.end(), 0);
  std::memcpy(&up.keys[s * ksz_], &keys[e * ksz_], ksz_);
  up.recno[s] = recs[e];
  const size_t rest = a + b - e;
  c.n = uint16_t(rest);
  std::memcpy(c.keys.data(), &keys[(e + 1) * ksz_], rest * ksz_);
  for (size_t i = 0; i < rest; ++i) c.recno[i] = recs[e + 1 + i];
  for (size_t i = 0; i <= rest; ++i) c.child[i] = kids[e + 1 + i];
  WriteAt(p);
}

void Builder::Serialize(const Node& node, char* page) const {
  std::memset(page, 0, kPageSize);
  base::EncodeLe16(page, node.n);
  const uint32_t start = SlotsStart(max_);
  const uint32_t isz = header_.item_size;
  for (uint32_t i = 0; i <= max_; ++i) {
    uint32_t at = start + i * isz;
    base::EncodeLe16(page + 2 + 2 * i, uint16_t(at));
  }
  for (uint32_t i = 0; i < node.n; ++i) {
    char* slot = &page[start + i * isz];
    base::EncodeLe32(slot, node.child[i]);
    base::EncodeLe32(slot + 4, node.recno[i]);
    std::memcpy(slot + 8, &node.keys[size_t(i) * ksz_], ksz_);
  }
  base::EncodeLe32(&page[start + uint32_t(node.n) * isz], node.child[node.n]);
}

void Builder::Append(const Node& node) {
  // Pages complete in page order, so appending keeps the file sequential.
  Serialize(node, out_.data() + out_n_);
  out_n_ += kPageSize;
  if (out_n_ >= kOutChunk) Flush();
}

void Builder::Flush() {
  if (out_n_ == 0) return;
  PWriteAll(fd_, out_.data(), out_n_, out_start_, path_);
  // Starts the disk writes now, behind the pages still to come, so that the
  // fsync that ends a rebuild has less left to wait for. Only a hint: the
  // fsync is what makes the file durable.
  base::os::StartWriteback(fd_, out_start_, out_n_);
  out_start_ += out_n_;
  out_n_ = 0;
}

void Builder::WriteAt(const Node& node) {
  Flush();
  Serialize(node, page_.data());
  PWriteAll(fd_, page_.data(), kPageSize, uint64_t(node.page_no) * kPageSize, path_);
}

const Header& Builder::Finish() {
  const size_t top = levels_.size() - 1;
  for (size_t l = 0; l < top; ++l) {
    Level& lv = levels_[l];
    if (lv.has_prev && lv.cur.n < header_.half_page) Balance(l);
    lv.cur.page_no = NextPage();
    Append(lv.cur);
    Node& up = levels_[l + 1].cur;
    up.child[up.n] = lv.cur.page_no * kPageSize;
  }
  Node& root = levels_[top].cur;
  root.page_no = NextPage();
  Append(root);
  Flush();
  header_.root = root.page_no * kPageSize;
  header_.free_page = 0;
  std::string h = SerializeHeader(header_);
  PWriteAll(fd_, h.data(), h.size(), 0, path_);
  return header_;
}

}  // namespace kv::xb::ntx
