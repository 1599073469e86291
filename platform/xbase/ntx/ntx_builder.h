// Writing a fresh NTX tree bottom-up from keys that arrive in index order.
//
// Leaves fill to the page capacity; the key after a full page goes up as the
// separator; pages are numbered in the order they are completed, so children
// precede their parent and the root is the last page. When the last page of
// a level ends with fewer than half a page of keys, it shares the keys of its
// left neighbour (and the separator between them) evenly, the earlier page
// getting the odd key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/kept_memory.h"
#include "platform/xbase/ntx/key_sort.h"
#include "platform/xbase/ntx/ntx_format.h"

namespace kv::xb::ntx {

// The last page an index file can hold: the last whose byte offset fits the
// format's 32-bit page offsets, so that the file ends at 4 GiB.
inline constexpr uint32_t kLastPage = UINT32_MAX / kPageSize;

// How many pages (page 0 not counted) a fresh build of `keys` keys with
// `max_items` keys a page writes.
uint64_t PagesFor(uint64_t keys, uint16_t max_items);

// The last page a build may use is kLastPage; only tests lower it, so that a
// small table meets the limit.
void SetLastPage(uint32_t last);

// Holds the last page a build may use at `last` while it lives (tests).
class ScopedLastPage {
 public:
  explicit ScopedLastPage(uint32_t last) { SetLastPage(last); }
  ~ScopedLastPage() { SetLastPage(kLastPage); }
  ScopedLastPage(const ScopedLastPage&) = delete;
  ScopedLastPage& operator=(const ScopedLastPage&) = delete;
};

// Raises the too-large error naming `path` when a build of `keys` keys would
// need pages past the last page a build may use.
void CheckFits(uint64_t keys, uint16_t max_items, const std::string& path);

class Builder : public KeySink {
 public:
  // Writes into `fd` (empty, opened for writing); `path` names it in errors.
  // `header` gives key size, capacity and the stored texts; root is set here.
  // A key that would need a page past the last one a build may use raises
  // the too-large error before that page is written.
  Builder(int fd, std::string path, Header header);

  void Put(std::string_view key, uint32_t recno) override;
  // Writes the pending pages and page 0. Returns the header as written.
  const Header& Finish();

 private:
  struct Node {
    uint16_t n = 0;
    uint32_t page_no = 0;
    std::vector<uint32_t> child;   // max + 1
    std::vector<uint32_t> recno;   // max
    std::vector<char> keys;        // max * key size
  };
  struct Level {
    Node cur;
    Node prev;
    bool has_prev = false;
    size_t sep_level = 0;  // where the separator after `prev` lives (last key of its current page)
  };

  Node NewNode() const;
  uint32_t NextPage();
  void Insert(const char* key, uint32_t recno);
  void Balance(size_t level);
  void Serialize(const Node& node, char* page) const;
  void Append(const Node& node);
  void WriteAt(const Node& node);
  void Flush();

  int fd_;
  std::string path_;
  Header header_;
  size_t ksz_;
  uint16_t max_;
  std::vector<Level> levels_;
  uint32_t next_page_ = 1;
  std::string page_;
  base::Buffer out_;         // completed pages not yet written, in page order
  size_t out_n_ = 0;         // bytes of them
  uint64_t out_start_ = kPageSize;
};

}  // namespace kv::xb::ntx
