#include "platform/xbase/dbf/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/ascii.h"
#include "platform/base/clock.h"
#include "platform/base/lock.h"
#include "platform/base/number_text.h"
#include "platform/base/os_file.h"
#include "platform/base/path.h"
#include "platform/base/table_commit.h"
#include "platform/base/table_commit_in_place.h"
#include "platform/fs/files.h"
#include "platform/fs/listing.h"
#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb {

using dbf::Fault;
using dbf::Raise;

namespace {

// Bytes of records kept in memory at once while walking a table, and when
// jumping to a record out of order.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kJumpBytes = 8 * 1024;


}  // namespace

namespace dbf {

// The memo file beside a table: its name with the memo extension, found without
// regard to the extension's case. When several spellings exist, the first of
// these wins: the extension cased letter by letter like the table's own
// (KUPCI.Dbf -> KUPCI.Dbt), all capitals, all small letters, then any other
// spelling in byte order of the names. With none, the first spelling is the
// name reported missing.
std::string FindMemoFile(const std::string& table_path, std::string_view memo_ext) {
  const std::string dir = base::DirName(table_path);
  const std::string name = base::BaseName(table_path);
  const std::string stem(base::Stem(name));
  const std::string_view table_ext = base::Extension(name);

  std::string like_table(memo_ext);
  for (size_t i = 0; i < like_table.size(); ++i) {
    const bool small = i < table_ext.size() && base::IsAsciiLower(table_ext[i]);
    like_table[i] = small ? base::AsciiLower(like_table[i]) : base::AsciiUpper(like_table[i]);
  }
  const std::string upper = base::AsciiUpper(memo_ext);
  const std::string lower = base::AsciiLower(memo_ext);

  // Where every spelling names one file, the folder's own spelling is the one found below.
  for (const std::string& ext : {like_table, upper, lower}) {
    if (base::os::kNamesIgnoreCase) break;
    const std::string candidate = base::Join(dir, stem + "." + ext);
    if (fs::FileExists(candidate)) return candidate;
  }
  // Any other spelling of the extension; the stem exactly as the table's.
  std::vector<std::string> others;
  const std::string prefix = stem + ".";
  for (const fs::DirEntry& e : fs::ListFolder(dir, fs::NamePattern().Literal(prefix + std::string(memo_ext)),
                                              fs::ListKind::kFilesWithHidden, fs::Detail::kNames)) {
    if (e.name.compare(0, prefix.size(), prefix) == 0) others.push_back(e.name);
  }
  std::sort(others.begin(), others.end());
  if (!others.empty()) return base::Join(dir, others.front());
  return base::Join(dir, stem + "." + like_table);
}

}  // namespace dbf

namespace {

// What the open found of an interrupted rewrite, for the error log: the
// fault, and after it what was found.
[[noreturn]] void RaiseRecovery(const base::IoResult& r) {
  Fault fault = Fault::kOpenFailed;
  switch (r.problem) {
    case base::CommitProblem::kNone: break;
    case base::CommitProblem::kDamaged: fault = Fault::kCommitDamaged; break;
    case base::CommitProblem::kNotOurs: fault = Fault::kCommitNotOurs; break;
    case base::CommitProblem::kUndone: fault = Fault::kCommitUndone; break;
    case base::CommitProblem::kStuck: fault = Fault::kCommitStuck; break;
  }
  Error e = dbf::MakeError(fault, r.path, r.err);
  if (!r.detail.empty()) e.description += Msg852(": " + r.detail);
  throw e;
}

}  // namespace

std::unique_ptr<Table> Table::Open(const std::string& path, std::optional<cp::CodePage> page) {
  // Locked first; then whatever an interrupted rewrite left is finished or
  // removed. A finished commit may have put a new table file in the name's
  // place: that one is opened and locked instead.
  // A rewrite written over its originals keeps their old contents beside the
  // program's logs, where every later run finds them.
  base::SetKeepFolderSource(&fs::ProgramFolder);
  for (int attempt = 0; attempt < dbf::File::kOpenAttempts; ++attempt) {
    dbf::File file = dbf::File::OpenExclusive(path);
    const std::string real = base::RealPath(path);
    bool changed = false;
    if (const base::IoResult r = base::RecoverTable(path, {}, changed, file.fd()); !r.ok()) RaiseRecovery(r);
    if (changed && !base::StillNamedBy(file.fd(), path)) continue;
    return Load(path, real, page, std::move(file), nullptr);
  }
  Raise(Fault::kInUse, path, EWOULDBLOCK);
}

std::unique_ptr<Table> Table::Load(const std::string& path, const std::string& real,
                                   std::optional<cp::CodePage> page, dbf::File file, dbf::File* memo) {
  std::unique_ptr<Table> t(new Table());
  t->path_ = path;
  t->real_path_ = real;
  t->page_ = page.value_or(cp::Current());
  t->alias_ = base::AsciiUpper(base::Stem(base::BaseName(path)));
  t->Attach(std::move(file), memo);
  return t;
}

void Table::Attach(dbf::File file, dbf::File* memo) {
  Table* t = this;
  const std::string& path = path_;
  const std::string& real = real_path_;
  memo_.reset();
  chunk_n_ = 0;
  dirty_lo_ = UINT32_MAX;
  dirty_hi_ = 0;
  modified_ = false;
  t->table_ = std::move(file);

  const uint64_t size = t->table_.Size();
  std::string fixed(dbf::kHeaderFixed, '\0');
  fixed.resize(t->table_.ReadAt(0, fixed.data(), fixed.size()));
  if (fixed.size() < dbf::kHeaderFixed) Raise(Fault::kNotTable, path);
  const uint16_t header_len = dbf::HeaderLength(fixed);
  std::string bytes(std::max<size_t>(header_len, dbf::kHeaderFixed), '\0');
  bytes.resize(t->table_.ReadAt(0, bytes.data(), bytes.size()));
  switch (dbf::ParseHeader(bytes, t->header_)) {
    case dbf::HeaderProblem::kNone: break;
    case dbf::HeaderProblem::kNotTable: Raise(Fault::kNotTable, path);
    case dbf::HeaderProblem::kTruncated: Raise(Fault::kTruncated, path);
  }
  t->header_bytes_ = std::move(bytes);
  const uint64_t needed =
      t->header_.header_len + static_cast<uint64_t>(t->header_.count) * t->header_.record_len;
  if (size < needed) Raise(Fault::kTruncated, path);
  // Whole records beyond the count mean a count that went wrong, not records
  // that were removed: walking, packing or rewriting the table would drop them,
  // so it is refused as damaged. A final end-of-file mark is not a record.
  uint64_t beyond = size - needed;
  if (beyond >= t->header_.record_len) {
    char last = 0;
    if (t->table_.ReadAt(size - 1, &last, 1) == 1 && last == dbf::kEndOfFile) --beyond;
    if (beyond >= t->header_.record_len) Raise(Fault::kUncounted, path);
  }

  const dbf::MemoKind kind = t->header_.memo_kind();
  if (kind != dbf::MemoKind::kNone) {
    dbf::File memo_file;
    if (memo != nullptr) {
      memo_file = std::move(*memo);
    } else {
      const std::string memo_path = dbf::FindMemoFile(path, kind == dbf::MemoKind::kFpt ? "FPT" : "DBT");
      try {
        memo_file = dbf::File::OpenExclusive(memo_path);
      } catch (const Error& e) {
        if (e.sub_code == dbf::SubCode(Fault::kNotFound)) Raise(Fault::kMemoMissing, memo_path, e.os_code);
        throw;
      }
      // A memo reached through a link may have our leftovers in its own folder.
      const std::string memo_folder = base::FolderOf(base::RealPath(memo_path));
      if (memo_folder != base::FolderOf(real)) base::RemoveLeftovers(memo_folder, base::OwnTag(path));
    }
    t->memo_ = dbf::MemoFile::Open(kind, std::move(memo_file));
  }

  const size_t reclen = t->header_.record_len;
  t->chunk_cap_ = static_cast<uint32_t>(std::max<size_t>(1, kChunkBytes / reclen));
  t->chunk_.resize(static_cast<size_t>(t->chunk_cap_) * reclen);
  t->blank_.assign(reclen, ' ');
  t->GoTop();
}

Table::~Table() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is where failures are seen.
  }
}

std::string Table::memo_path() const { return memo_ ? memo_->path() : std::string(); }

void Table::NoSuchField() const { Raise(Fault::kNoField, path_); }

int Table::FieldPos(std::string_view upper_name) const {
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    if (header_.fields[i].name == upper_name) return static_cast<int>(i + 1);
  }
  return 0;
}

void Table::RequireOpen() const {
  if (!table_.is_open()) Raise(Fault::kClosed, path_);
}

void Table::WriteBack() {
  if (dirty_lo_ > dirty_hi_) return;
  const size_t reclen = header_.record_len;
  const uint32_t lo = dirty_lo_;
  const uint32_t hi = dirty_hi_;
  dirty_lo_ = UINT32_MAX;
  dirty_hi_ = 0;
  table_.WriteAt(RecordOffset(chunk_first_ + lo),
                 std::string_view(chunk_.data() + lo * reclen, (hi - lo + 1) * reclen));
}

void Table::ReadRecords(uint32_t first, uint32_t n, char* out) const {
  RequireOpen();
  if (n == 0) return;
  if (first < 1 || first > header_.count || n > header_.count - first + 1) Raise(Fault::kTruncated, path_);
  const size_t reclen = header_.record_len;
  table_.ReadExact(RecordOffset(first), out, size_t(n) * reclen, Fault::kTruncated);
  // Changed records still in the chunk are newer than the file.
  if (dirty_lo_ > dirty_hi_) return;
  const uint64_t lo = std::max<uint64_t>(first, uint64_t(chunk_first_) + dirty_lo_);
  const uint64_t hi = std::min<uint64_t>(uint64_t(first) + n - 1, uint64_t(chunk_first_) + dirty_hi_);
  if (lo > hi) return;
  std::memcpy(out + (lo - first) * reclen, chunk_.data() + (lo - chunk_first_) * reclen, (hi - lo + 1) * reclen);
}

void Table::Load(uint32_t recno) {
  WriteBack();
  const bool in_order = chunk_n_ > 0 && recno == chunk_first_ + chunk_n_;
  const size_t reclen = header_.record_len;
  uint32_t n = in_order ? chunk_cap_ : static_cast<uint32_t>(std::max<size_t>(1, kJumpBytes / reclen));
  n = std::min({n, chunk_cap_, header_.count - recno + 1});
  chunk_n_ = 0;
  table_.ReadExact(RecordOffset(recno), chunk_.data(), n * reclen, Fault::kTruncated);
  chunk_first_ = recno;
  chunk_n_ = n;
}

void Table::Position(uint32_t recno) {
  if (recno >= 1 && recno <= header_.count) {
    if (chunk_n_ == 0 || recno < chunk_first_ || recno >= chunk_first_ + chunk_n_) Load(recno);
    record_ = chunk_.data() + static_cast<size_t>(recno - chunk_first_) * header_.record_len;
  } else {
    recno = header_.count + 1;
    record_ = blank_.data();
  }
  recno_ = recno;
}

void Table::GoTop() {
  RequireOpen();
  Position(1);
  eof_ = header_.count == 0;
  bof_ = eof_;
}

void Table::GoTo(uint32_t recno) {
  RequireOpen();
  Position(recno);
  eof_ = recno < 1 || recno > header_.count;
  bof_ = header_.count == 0;
  if (!eof_) bof_ = false;
}

void Table::Skip(int n) {
  RequireOpen();
  if (n == 0) return;
  if (n > 0) {
    bof_ = false;
    const uint64_t target = static_cast<uint64_t>(recno_) + static_cast<uint64_t>(n);
    if (eof_ || target > header_.count) {
      Position(header_.count + 1);
      eof_ = true;
      return;
    }
    Position(static_cast<uint32_t>(target));
    eof_ = false;
    return;
  }
  const int64_t target = static_cast<int64_t>(recno_) + n;
  if (header_.count == 0) {
    Position(1);
    eof_ = bof_ = true;
    return;
  }
  if (target < 1) {
    Position(1);
    eof_ = false;
    bof_ = true;
    return;
  }
  Position(static_cast<uint32_t>(target));
  eof_ = bof_ = false;
}

bool Table::Deleted() const { return record_ != nullptr && record_[0] == dbf::kDeletedMark; }

std::string_view Table::RawField(int pos) const {
  const dbf::FieldDesc& f = Field(pos);
  return std::string_view(record_ + f.offset, f.len);
}

char* Table::MutableRecord() {
  RequireOpen();
  if (eof_ || record_ == blank_.data()) Raise(Fault::kNoRecord, path_);
  MarkDirty();
  modified_ = true;
  return chunk_.data() + static_cast<size_t>(recno_ - chunk_first_) * header_.record_len;
}

void Table::MarkDirty() {
  const uint32_t idx = recno_ - chunk_first_;
  dirty_lo_ = std::min(dirty_lo_, idx);
  dirty_hi_ = std::max(dirty_hi_, idx);
}

void Table::MapText(int pos, const dbf::ByteMap& map) {
  RequireOpen();
  const dbf::FieldDesc& f = Field(pos);
  if (f.type != 'C' && f.type != 'M') Raise(Fault::kDataType, path_);
  const bool phantom = eof_ || record_ == blank_.data();
  if (f.type == 'C') {
    if (phantom) Raise(Fault::kNoRecord, path_);
    modified_ = true;
    // The record lies in the chunk: map it there.
    if (map.Apply(chunk_.data() + static_cast<size_t>(recno_ - chunk_first_) * header_.record_len + f.offset,
                  f.len)) {
      MarkDirty();
    }
    return;
  }
  const std::string_view raw(record_ + f.offset, f.len);
  if (!phantom && raw.find_first_not_of(' ') == std::string_view::npos) {
    // No memo (most records): it stays none, the field blank.
    modified_ = true;
    return;
  }
  uint64_t block = 0;
  if (!dbf::ParseBlock(raw, block)) Raise(Fault::kMemoDamaged, memo_path());
  if (phantom) Raise(Fault::kNoRecord, path_);
  // Same length, same blocks: the pointer stays.
  if (block != 0) memo_->MapAt(block, map);
  modified_ = true;
}

Value Table::GetField(int pos) {
  RequireOpen();
  const dbf::FieldDesc& f = Field(pos);
  const std::string_view raw(record_ + f.offset, f.len);
  switch (f.type) {
    case 'C': return Value::Char(std::string(raw));
    case 'M': {
      uint64_t block = 0;
      if (!dbf::ParseBlock(raw, block)) Raise(Fault::kMemoDamaged, memo_path());
      if (block == 0 || !memo_) return Value::Memo(std::string());
      return Value::Memo(memo_->Read(block));
    }
    case 'N':
    case 'F': return Value::Num(dbf::ParseNumber(raw), static_cast<int>(f.len), f.dec);
    case 'D': return Value::Dat(Date::FromDtos(raw));
    case 'L': {
      const char c = raw[0];
      return Value::Log(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default: return Value::Char(std::string(raw));
  }
}

void Table::PutField(int pos, const Value& v) {
  RequireOpen();
  const dbf::FieldDesc& f = Field(pos);
  std::string bytes;
  switch (f.type) {
    case 'C': {
      if (!v.IsString()) Raise(Fault::kDataType, path_);
      const std::string& s = v.str();
      char* rec = MutableRecord();
      const size_t n = std::min<size_t>(s.size(), f.len);
      std::memcpy(rec + f.offset, s.data(), n);
      std::memset(rec + f.offset + n, ' ', f.len - n);
      return;
    }
    case 'M': {
      if (!v.IsString()) Raise(Fault::kDataType, path_);
      if (eof_) Raise(Fault::kNoRecord, path_);
      uint64_t old_block = 0;
      // An unreadable old pointer gives no blocks to reuse; the value goes to new ones.
      if (!dbf::ParseBlock(RawField(pos), old_block)) old_block = 0;
      const uint64_t block = memo_->Replace(old_block, v.str());
      if (!dbf::FormatBlock(block, f.len, bytes)) Raise(Fault::kMemoDamaged, memo_path());
      break;
    }
    // A number, date or logical value equal to what the field holds leaves the
    // field's bytes as they are (a blank logical stays blank, "  10" stays so).
    case 'N':
    case 'F':
      if (!v.IsNumber()) Raise(Fault::kDataType, path_);
      if (!base::FormatFixed(v.num(), static_cast<int>(f.len), f.dec, bytes)) Raise(Fault::kDataWidth, path_);
      if (!eof_ && dbf::ParseNumber(RawField(pos)) == v.num()) bytes.assign(RawField(pos));
      break;
    case 'D':
      if (!v.IsDate()) Raise(Fault::kDataType, path_);
      bytes = v.date().Dtos();
      bytes.resize(f.len, ' ');
      if (!eof_ && Date::FromDtos(RawField(pos)) == v.date()) bytes.assign(RawField(pos));
      break;
    case 'L':
      if (!v.IsLogical()) Raise(Fault::kDataType, path_);
      if (!eof_ && GetField(pos).log() == v.log()) {
        bytes.assign(RawField(pos));
      } else {
        bytes.assign(f.len, ' ');
        bytes[0] = v.log() ? 'T' : 'F';
      }
      break;
    default:
      // Types this engine does not know are carried as they are, never written.
      Raise(Fault::kDataType, path_);
  }
  char* rec = MutableRecord();
  std::memcpy(rec + f.offset, bytes.data(), f.len);
}

void Table::FinishWrite() {
  const std::tm tm = base::LocalNow();
  dbf::PatchHeader(header_bytes_, header_.count, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  table_.WriteAt(0, std::string_view(header_bytes_.data(), 8));
  table_.WriteAt(RecordOffset(header_.count + 1), std::string_view(&dbf::kEndOfFile, 1));
  if (memo_) memo_->Flush();
}

void Table::Flush() {
  RequireOpen();
  WriteBack();
  if (modified_) FinishWrite();
}

void Table::Close() {
  if (!table_.is_open()) return;
  struct Closer {
    Table* t;
    ~Closer() {
      if (t->memo_) t->memo_->file().Close();
      t->memo_.reset();
      t->table_.Close();
      t->chunk_n_ = 0;
      t->record_ = t->blank_.data();
      t->eof_ = t->bof_ = true;
    }
  } closer{this};
  Flush();
}

}  // namespace kv::xb
