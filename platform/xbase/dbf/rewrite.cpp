// A table written anew: its records in one pass (converted, packed, or both)
// into new files of a commit, which puts them in place together or not at all.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/kept_memory.h"
#include "platform/base/os_file.h"
#include "platform/base/table_commit.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/table.h"

namespace kv::xb {

using dbf::Fault;
using dbf::Raise;

namespace {

constexpr size_t kPassBuffer = 1 << 20;
constexpr uint64_t kStartWriteback = 4u << 20;

// Output in large pieces, with the kernel told to start writing early so that
// the commit's fsync has little left to do.
class PassWriter {
 public:
  // `also`: another new file (the memo file) whose written pages are sent on
  // their way at the same moments. `sink`: handed the records as they go out.
  PassWriter(dbf::File& file, uint64_t start, const dbf::File* also, RecordSink* sink, size_t reclen)
      : file_(file), also_(also), sink_(sink), reclen_(reclen), at_(start), buf_(kPassBuffer + reclen + 1) {}
  void AppendRecord(const char* rec) {
    std::memcpy(buf_.data() + n_, rec, reclen_);
    n_ += reclen_;
    ++records_;
    if (n_ >= kPassBuffer) Drain();
  }
  // The end-of-file byte after the last record.
  void AppendEnd() { buf_.data()[n_++] = dbf::kEndOfFile; }
  void Drain() {
    if (sink_ != nullptr && records_ > 0) {
      // The records stand at the front of the buffer, whole, as they are written.
      sink_->Take(buf_.data(), records_, next_recno_);
      next_recno_ += records_;
    }
    records_ = 0;
    if (n_ == 0) return;
    file_.WriteAt(at_, std::string_view(buf_.data(), n_));
    at_ += n_;
    n_ = 0;
    if (at_ - started_ >= kStartWriteback) {
      base::os::StartWriteback(file_.fd(), started_, at_ - started_);
      // The whole memo file: pages already on their way or clean are passed over.
      if (also_ != nullptr) base::os::StartWriteback(also_->fd(), 0, 0);
      started_ = at_;
    }
  }

 private:
  dbf::File& file_;
  const dbf::File* also_;
  RecordSink* sink_;
  size_t reclen_;
  uint64_t at_;
  uint64_t started_ = 0;
  uint32_t records_ = 0;  // whole records in the buffer
  uint32_t next_recno_ = 1;
  base::Buffer buf_;
  size_t n_ = 0;  // bytes in the buffer
};

// A new file of `commit` for the original at `path` (open at `like`), as a
// File that names the original in its errors.
dbf::File NewFileFor(base::TableCommit& commit, const std::string& path, const dbf::File& like) {
  int fd = -1;
  const base::IoResult r = commit.Add(base::RealPath(path), like.fd(), fd);
  if (!r.ok()) Raise(Fault::kCreate, path, r.err);
  // The commit keeps its own descriptor; the copy shares the file and its locks.
  const int mine = base::os::Duplicate(fd);
  if (mine < 0) Raise(Fault::kCreate, path, errno);
  return dbf::File(mine, path);
}

// The memo file as it is, byte for byte: its values then change where they lie.
void CopyWhole(const dbf::File& from, dbf::File& to) {
  base::Buffer buf(kPassBuffer);
  const uint64_t size = from.Size();
  for (uint64_t at = 0; at < size;) {
    const size_t got =
        from.ReadAt(at, buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.capacity(), size - at)));
    if (got == 0) Raise(Fault::kRead, from.path());
    to.WriteAt(at, std::string_view(buf.data(), got));
    at += got;
  }
}

}  // namespace

// Writes the records the rewrite keeps; returns how many.
uint32_t Table::WriteRecords(dbf::File& out_file, dbf::MemoFile* new_memo, const RewriteOptions& options) {
  const size_t reclen = header_.record_len;
  std::vector<char> mapped_field(header_.fields.size() + 1, 0);
  for (int f : options.fields) {
    if (f >= 1 && f <= FieldCount()) mapped_field[static_cast<size_t>(f)] = options.map != nullptr;
  }
  std::vector<const dbf::FieldDesc*> text_fields;
  std::vector<const dbf::FieldDesc*> memo_fields;
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    const dbf::FieldDesc& f = header_.fields[i];
    if (f.type == 'M') {
      memo_fields.push_back(&f);
    } else if (mapped_field[i + 1] && f.type == 'C') {
      text_fields.push_back(&f);
    }
  }
  auto maps = [&](const dbf::FieldDesc* f) { return mapped_field[static_cast<size_t>(f - header_.fields.data()) + 1]; };

  PassWriter out(out_file, header_.header_len, new_memo ? &new_memo->file() : nullptr, options.written, reclen);
  const size_t in_size = std::max<size_t>(1, kPassBuffer / reclen) * reclen;
  base::Buffer in(in_size);  // filled by each read
  const uint32_t per_read = static_cast<uint32_t>(in_size / reclen);
  std::string pointer;
  uint32_t new_count = 0;
  for (uint32_t first = 1; first <= header_.count; first += per_read) {
    const uint32_t n = std::min<uint32_t>(per_read, header_.count - first + 1);
    table_.ReadExact(RecordOffset(first), in.data(), n * reclen, Fault::kTruncated);
    for (uint32_t i = 0; i < n; ++i) {
      char* rec = in.data() + i * reclen;
      if (options.drop_deleted && rec[0] == dbf::kDeletedMark) continue;
      for (const dbf::FieldDesc* f : text_fields) options.map->Apply(rec + f->offset, f->len);
      for (const dbf::FieldDesc* f : memo_fields) {
        if (new_memo == nullptr) break;
        const std::string_view raw(rec + f->offset, f->len);
        if (raw.find_first_not_of(' ') == std::string_view::npos) continue;  // no value
        uint64_t block = 0;
        if (!dbf::ParseBlock(raw, block)) Raise(Fault::kMemoDamaged, memo_->path());
        if (block == 0) continue;
        const dbf::ByteMap* map = maps(f) ? options.map : nullptr;
        if (!options.drop_deleted) {
          // Every value at its own block, so the record's pointer stays.
          if (map != nullptr) new_memo->MapAt(block, *map);
          continue;
        }
        const uint64_t moved = memo_->CopyMapped(block, *new_memo, map);
        if (!dbf::FormatBlock(moved, f->len, pointer)) Raise(Fault::kMemoDamaged, new_memo->path());
        std::memcpy(rec + f->offset, pointer.data(), f->len);
      }
      out.AppendRecord(rec);
      ++new_count;
    }
  }
  out.AppendEnd();
  out.Drain();

  std::string header = header_bytes_.substr(0, header_.header_len);
  const std::tm tm = base::LocalNow();
  dbf::PatchHeader(header, new_count, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  out_file.WriteAt(0, header);
  if (new_memo) new_memo->Flush();
  // The disk writes of what is left start now, while the index files are
  // built and the commit waits its turn (a hint, as above).
  base::os::StartWriteback(out_file.fd(), 0, 0);
  if (new_memo) base::os::StartWriteback(new_memo->file().fd(), 0, 0);
  return new_count;
}

std::unique_ptr<Table> Table::RewriteInto(base::TableCommit& commit, const RewriteOptions& options) {
  RequireOpen();
  Flush();
  dbf::File new_dbf = NewFileFor(commit, path_, table_);
  std::unique_ptr<dbf::MemoFile> new_memo;
  if (memo_) {
    dbf::File memo_file = NewFileFor(commit, memo_->path(), memo_->file());
    if (options.drop_deleted) {
      new_memo = dbf::MemoFile::CreateLike(*memo_, std::move(memo_file));
    } else {
      CopyWhole(memo_->file(), memo_file);
      new_memo = dbf::MemoFile::Open(memo_->kind(), std::move(memo_file));
    }
  }
  WriteRecords(new_dbf, new_memo.get(), options);
  dbf::File memo_file;
  if (new_memo) memo_file = dbf::File(new_memo->file().Release(), memo_->path());
  new_memo.reset();
  return Load(path_, real_path_, page_, std::move(new_dbf), memo_ ? &memo_file : nullptr);
}

void Table::Pack() {
  RequireOpen();
  base::TableCommit commit(path_);
  RewriteOptions options;
  options.drop_deleted = true;
  std::unique_ptr<Table> fresh = RewriteInto(commit, options);
  fresh.reset();
  if (const base::IoResult r = commit.Commit(); !r.ok()) Raise(Fault::kWrite, path_, r.err);
  // Go on with the new files, locked already; where the new contents were
  // written over the originals, with the originals' own descriptors.
  const int table_fd = commit.TakeFd(0);
  const int memo_fd = memo_ ? commit.TakeFd(1) : -1;
  dbf::File table = table_fd >= 0 ? dbf::File(table_fd, path_) : std::move(table_);
  dbf::File memo;
  if (memo_) {
    memo = memo_fd >= 0 ? dbf::File(memo_fd, memo_->path()) : dbf::File(memo_->file().Release(), memo_->path());
  }
  const bool has_memo = memo_ != nullptr;
  Attach(std::move(table), has_memo ? &memo : nullptr);
}

}  // namespace kv::xb
