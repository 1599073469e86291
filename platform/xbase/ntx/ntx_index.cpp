#include "platform/xbase/ntx/ntx_index.h"


#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/base/kept_memory.h"
#include "platform/base/path.h"
#include "platform/base/table_commit.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/ntx/key_encoding.h"
#include "platform/xbase/ntx/key_taps.h"
#include "platform/xbase/ntx/ntx_builder.h"
#include "platform/xbase/ntx/ntx_reader.h"
#include "platform/xbase/ntx/parallel.h"

namespace kv::xb::ntx {

namespace {

}  // namespace

Index::~Index() = default;

Error Index::Named(Error e) const {
  if (e.filename.empty()) e.filename = path_;
  return e;
}

std::unique_ptr<Index> Index::Open(Table& table, const std::string& path) {
  std::unique_ptr<Index> idx(new Index(table, path));
  idx->file_ = dbf::File::OpenExclusive(path);
  // An index reached through a link may have our leftovers in its own folder.
  const std::string folder = base::FolderOf(base::RealPath(path));
  if (folder != base::FolderOf(table.real_path())) base::RemoveLeftovers(folder, base::OwnTag(table.path()));
  idx->ReadHeader();
  idx->Compile();
  try {
    // The key once on the current record: its fields and functions must work
    // on this table.
    (void)idx->key_.Evaluate(idx->ctx_);
  } catch (const Error& e) {
    throw idx->Named(e);
  }
  idx->GoFirst();
  return idx;
}

void Index::ReadHeader() {
  Reader r(file_.fd(), path_);
  header_ = r.header();
}

void Index::Compile() {
  try {
    key_ = Expression::Compile(header_.key_expr);
    has_cond_ = !header_.for_expr.empty();
    if (has_cond_) cond_ = Expression::Compile(header_.for_expr);
  } catch (const Error& e) {
    // A function the runtime does not have is its own error, naming the
    // function, as the runtime reports it; anything else is a damaged text.
    if (e.gen_code == kEgNoFunc) throw Named(e);
    throw CorruptWith(path_, e);
  }
  try {
    key_.Bind(ctx_);
    if (has_cond_) cond_.Bind(ctx_);
  } catch (const Error& e) {
    throw Named(e);
  }
}

void Index::GoFirst() {
  Reader r(file_.fd(), path_);
  if (r.First()) {
    table_->GoTo(r.RecNo());
  } else {
    table_->GoTo(table_->RecCount() + 1);
  }
}

// The keys of a plain (or byte-mapped) text field, read straight from the
// table in large pieces, the record range split among the sorter's threads.
void Index::ReadFieldKeys(const Expression::FieldMap& direct, KeySorter& sorter) {
  const uint32_t count = table_->RecCount();
  const size_t reclen = table_->header().record_len;
  const size_t offset = table_->FieldOffset(direct.field_pos);
  const size_t width = size_t(table_->FieldLen(direct.field_pos));
  const size_t piece = std::max<size_t>(1, (256 * 1024) / reclen);
  for (uint32_t rec = 1; rec <= count;) {
    const auto [slot, n] = sorter.Claim(count - rec + 1);
    const uint32_t base = rec;
    const unsigned parts = unsigned(std::clamp<size_t>(n / 16384, 1, sorter.threads()));
    RunParallel(parts, [&, slot = slot, n = n](unsigned part) {
      const auto [lo, hi] = SliceOf(n, parts, part);
      base::Buffer buf(std::min(piece, hi - lo) * reclen);
      for (size_t i = lo; i < hi; i += piece) {
        const size_t m = std::min(piece, hi - i);
        table_->ReadRecords(uint32_t(base + i), uint32_t(m), buf.data());
        for (size_t j = 0; j < m; ++j) {
          const uint8_t* raw = reinterpret_cast<const uint8_t*>(buf.data() + j * reclen + offset);
          uint8_t* k = sorter.Slot(slot + i + j);
          for (size_t b = 0; b < width; ++b) k[b] = direct.map[raw[b]];
          sorter.Place(slot + i + j, uint32_t(base + i + j));
        }
      }
    });
    rec += uint32_t(n);
  }
}

void Index::Rebuild(size_t sort_budget, unsigned threads) {
  base::TableCommit commit(table_->path());
  const Header h = RebuildInto(commit, sort_budget, threads);
  if (const base::IoResult r = commit.Commit(); !r.ok()) {
    throw dbf::MakeError(dbf::Fault::kWrite, path_, r.err);
  }
  // The old file's descriptor goes with its locks; the new one is locked
  // already. Contents written over the old file leave its descriptor right.
  if (const int fd = commit.TakeFd(0); fd >= 0) file_ = dbf::File(fd, path_);
  header_ = h;
  GoFirst();
}

Header Index::RebuildInto(base::TableCommit& commit, size_t sort_budget, unsigned threads, KeyTaps* taps) {
  const uint32_t count = table_->RecCount();
  KeyShape shape;
  try {
    // A fresh index takes its key size from the empty record past the end.
    table_->GoTo(count + 1);
    shape = ShapeOf(key_.Evaluate(ctx_), path_);
  } catch (const Error& e) {
    throw Named(e);
  }
  Header h = NewHeader(header_.key_expr, header_.for_expr, shape.size, shape.decimals,
                       header_.unique, header_.descending);
  // An index the format cannot address is refused before anything is
  // written. Without a condition every record gives a key; with one, the keys
  // are counted first. What a unique index drops is known only as its pages
  // are made, and there the builder stops at the limit.
  if (!has_cond_ && !h.unique) CheckFits(count, h.max_items, path_);

  int out = -1;
  if (const base::IoResult r = commit.Add(base::RealPath(path_), file_.fd(), out); !r.ok()) {
    throw dbf::MakeError(dbf::Fault::kCreate, path_, r.err);
  }
  std::string key;
  key.reserve(size_t(shape.size));
  uint64_t keys = 0;
  try {
    // A key that is a text field as it stands, or upper-cased, is taken from
    // the record bytes: the same bytes the evaluator would give, without a
    // value per record; taken already where the table's rewrite tapped them.
    const Expression::FieldMap direct = has_cond_ ? Expression::FieldMap() : key_.AsFieldMap();
    const bool fast = direct.field_pos > 0 && shape.type == Type::kCharacter &&
                      table_->FieldType(direct.field_pos) == 'C' &&
                      table_->FieldLen(direct.field_pos) == shape.size;
    std::unique_ptr<KeySorter> sorter;
    if (fast && taps != nullptr) {
      sorter = taps->Keys(path_, direct, size_t(shape.size), h.descending, cp::Current(), count);
    }
    const bool tapped = sorter != nullptr;
    if (!tapped) {
      sorter = std::make_unique<KeySorter>(size_t(shape.size), h.descending, cp::Current(), base::FolderOf(path_),
                                           sort_budget, threads);
      sorter->Reserve(count);
    }
    if (fast && !tapped) ReadFieldKeys(direct, *sorter);
    for (uint32_t rec = 1; !fast && rec <= count; ++rec) {
      table_->GoTo(rec);
      if (has_cond_) {
        Value c = cond_.Evaluate(ctx_);
        if (!c.IsLogical()) throw KeyError(path_);
        if (!c.log()) continue;
      }
      EncodeKey(key_.Evaluate(ctx_), shape, key, path_);
      sorter->Add(key, rec);
      ++keys;
    }
    if (has_cond_ && !h.unique) CheckFits(keys, h.max_items, path_);
    Builder builder(out, path_, h);
    sorter->Finish(builder, h.unique);
    h = builder.Finish();
  } catch (const Error& e) {
    throw Named(e);
  }
  return h;
}

}  // namespace kv::xb::ntx
