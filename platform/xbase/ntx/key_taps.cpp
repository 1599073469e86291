#include "platform/xbase/ntx/key_taps.h"


#include "platform/base/path.h"
#include "platform/base/os_file.h"
#include "platform/base/read_at.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/ntx/ntx_format.h"
#include "platform/xbase/ntx/table_context.h"

namespace kv::xb::ntx {

namespace {

// The header of the index file at `path`, read without a lock; false when
// there is none to be had. A file that is not a regular one is not read (a
// FIFO could block the read).
bool PeekHeader(const std::string& path, Header& h) {
  const int fd = base::os::OpenExisting(path, base::os::Access::kRead, base::os::Share::kAll);
  if (fd < 0) return false;
  base::os::Info info;
  std::string page0(kPageSize, '\0');
  bool ok = base::os::InfoOf(fd, info) && info.kind == base::os::Kind::kFile &&
            base::ReadAt(fd, page0.data(), page0.size(), 0) == static_cast<int64_t>(page0.size());
  base::os::Close(fd);
  if (!ok) return false;
  try {
    h = ParseHeader(page0, info.size, path);
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace

KeyTaps::KeyTaps(Table& table, const std::vector<std::string>& index_paths, size_t budget)
    : reclen_(table.header().record_len) {
  const TableContext ctx(table);
  const cp::CodePage page = cp::Current();
  size_t bytes = 0;
  for (const std::string& path : index_paths) {
    Header h;
    if (!PeekHeader(path, h) || !h.for_expr.empty()) continue;
    Tap tap;
    try {
      Expression key = Expression::Compile(h.key_expr);
      key.Bind(ctx);
      tap.direct = key.AsFieldMap();
    } catch (const Error&) {
      continue;
    }
    const int pos = tap.direct.field_pos;
    if (pos <= 0 || table.FieldType(pos) != 'C' || table.FieldLen(pos) > kMaxKeySize) continue;
    tap.index_path = path;
    tap.offset = table.FieldOffset(pos);
    tap.width = static_cast<size_t>(table.FieldLen(pos));
    tap.descending = h.descending;
    tap.page = page;
    // What the sorter holds for each key (KeySorter's own reckoning).
    bytes += table.RecCount() * (tap.width + 2 * sizeof(SortEntry));
    taps_.push_back(std::move(tap));
  }
  if (bytes > budget) {
    // Together they would not fit; each rebuild reads the table instead.
    taps_.clear();
    return;
  }
  for (Tap& tap : taps_) {
    tap.sorter = std::make_unique<KeySorter>(tap.width, tap.descending, page, base::FolderOf(tap.index_path));
    tap.sorter->Reserve(table.RecCount());
  }
}

KeyTaps::~KeyTaps() = default;

void KeyTaps::Take(const char* records, uint32_t n, uint32_t first) {
  for (Tap& tap : taps_) {
    KeySorter& sorter = *tap.sorter;
    const uint8_t* map = tap.direct.map.data();
    for (uint32_t done = 0; done < n;) {
      const auto [slot, got] = sorter.Claim(n - done);
      for (size_t i = 0; i < got; ++i) {
        const auto* raw = reinterpret_cast<const uint8_t*>(records + (done + i) * reclen_ + tap.offset);
        uint8_t* k = sorter.Slot(slot + i);
        for (size_t b = 0; b < tap.width; ++b) k[b] = map[raw[b]];
        sorter.Place(slot + i, first + done + uint32_t(i));
      }
      done += uint32_t(got);
    }
    tap.taken += n;
  }
}

std::unique_ptr<KeySorter> KeyTaps::Keys(const std::string& index_path, const Expression::FieldMap& direct,
                                         size_t key_size, bool descending, cp::CodePage page, uint32_t count) {
  for (Tap& tap : taps_) {
    if (tap.index_path != index_path || !tap.sorter) continue;
    if (tap.direct.field_pos != direct.field_pos || tap.direct.map != direct.map || tap.width != key_size ||
        tap.descending != descending || tap.page != page || tap.taken != count) {
      tap.sorter.reset();
      return nullptr;
    }
    return std::move(tap.sorter);
  }
  return nullptr;
}

}  // namespace kv::xb::ntx
