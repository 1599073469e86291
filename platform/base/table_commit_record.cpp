/*
 * Builds and checks the small binary records that describe a commit of several table files, and
 * the names of the scratch files around them. Both record kinds start with the magic bytes and a
 * version number, carry little-endian fields and length-prefixed names, and end with an FNV-1a
 * hash of every byte before it. Version 2 records describe replacements by new files; version 3
 * records describe files written over in place. Decoding checks the hash before `Reader` walks the
 * fields, and `Reader` refuses any read past the end. Tags for scratch names come from a hash of
 * the table's base name, folded the way the file system compares names.
 */
#include "platform/base/table_commit_record.h"

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"


#include <cstring>
#include <mutex>
#include <random>

#include "platform/base/ascii.h"
#include "platform/base/coding.h"
#include "platform/base/path.h"
#include "platform/base/read_at.h"

namespace kv::base {

namespace {

constexpr char kMagic[] = "KVCOMMIT";  // 8 bytes
constexpr uint32_t kVersion = 2;
constexpr uint32_t kInPlaceVersion = 3;
constexpr size_t kMaxName = 255;
// The random part of every scratch name has this many letters; `IsNewName` and `IsKeepName` check
// the exact length, so changing it stops names already on disk from being recognised.
constexpr size_t kRandomLetters = 8;

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Seconds and nanoseconds become one count of nanoseconds: 2 s and 5 ns give 2000000005.
FileStamp FromStat(const os::Info& st) {
  FileStamp id;
  id.device = static_cast<uint64_t>(st.device);
  id.inode = static_cast<uint64_t>(st.file_id);
  id.size = static_cast<uint64_t>(st.size);
  id.mtime_ns = static_cast<int64_t>(st.mtime_sec) * 1000000000 + st.mtime_nsec;
  return id;
}

void Put32(std::string& out, uint32_t v) {
  char b[4];
  EncodeLe32(b, v);
  out.append(b, 4);
}
void Put64(std::string& out, uint64_t v) {
  char b[8];
  EncodeLe64(b, v);
  out.append(b, 8);
}
// Writes a 4-byte length and then the bytes; `Reader::Name` reads it back and refuses an empty
// name or one over `kMaxName`.
void PutName(std::string& out, const std::string& s) {
  Put32(out, static_cast<uint32_t>(s.size()));
  out += s;
}

// A single name: no separator, no NUL, not "." or "..", within the limit.
bool PlainName(const std::string& s) {
  return !s.empty() && s.size() <= kMaxName && s != "." && s != ".." && s.find(kSep) == std::string::npos &&
         s.find('\0') == std::string::npos;
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool U32(uint32_t& v) {
    // `at_` never passes the end of `b_`, so the subtraction cannot wrap, and a short tail fails
    // instead of reading past the buffer.
    if (b_.size() - at_ < 4) return false;
    v = DecodeLe32(b_.data() + at_);
    at_ += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    if (b_.size() - at_ < 8) return false;
    v = DecodeLe64(b_.data() + at_);
    at_ += 8;
    return true;
  }
  bool Name(std::string& s) {
    uint32_t n = 0;
    if (!U32(n) || n > kMaxName || b_.size() - at_ < n) return false;
    s.assign(b_.data() + at_, n);
    at_ += n;
    return !s.empty();
  }
  // Device, inode and size, plus the modification time only when `with_time` is set, in the same
  // order the encoders write them: originals carry a time, replacements do not.
  bool Identity(FileStamp& id, bool with_time) {
    uint64_t t = 0;
    if (!U64(id.device) || !U64(id.inode) || !U64(id.size)) return false;
    if (with_time) {
      if (!U64(t)) return false;
      id.mtime_ns = static_cast<int64_t>(t);
    }
    return true;
  }
  bool Char(char& c) {
    if (at_ >= b_.size()) return false;
    c = b_[at_++];
    return true;
  }
  bool AtEnd() const { return at_ == b_.size(); }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

}  // namespace

bool IdentityOf(int fd, FileStamp& id) {
  os::Info st;
  if (!os::InfoOf(fd, st)) return false;
  id = FromStat(st);
  return true;
}

bool IdentityAt(const std::string& path, FileStamp& id) {
  os::Info st;
  if (!os::InfoAt(path, st, false) || !(st.kind == os::Kind::kFile)) return false;
  id = FromStat(st);
  return true;
}

// Reads exactly `size` bytes from offset 0; a short or failed read returns false and leaves `sum`
// untouched. Whole 32-byte groups go through the four lanes, and leftover bytes go one at a time
// into lane 0. Because `kPiece` is a multiple of 32, only the final piece has leftovers, so the
// sum does not depend on how the reads are split. A 40-byte file, for example, gives one group and
// 8 single bytes.
bool ContentSum(int fd, uint64_t size, uint64_t& sum) {
  // Four lanes of multiply and rotate over 8-byte words: the multiplies of
  // one lane wait on each other, four lanes keep the processor busy.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  constexpr size_t kPiece = 1 << 20;
  uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  std::string buf(kPiece, '\0');
  for (uint64_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
    const int64_t got = ReadAt(fd, buf.data(), want, at);
    if (got != static_cast<int64_t>(want)) return false;
    size_t i = 0;
    for (; i + 32 <= want; i += 32) {
      for (int k = 0; k < 4; ++k) {
        lane[k] = (lane[k] ^ DecodeLe64(buf.data() + i + 8 * k)) * kMul;
        lane[k] = (lane[k] << 29) | (lane[k] >> 35);
      }
    }
    // The tail of the file (pieces are whole multiples of 32 but the last).
    for (; i < want; ++i) {
      lane[0] = (lane[0] ^ static_cast<unsigned char>(buf[i])) * kMul;
    }
    at += want;
  }
  // Mixing in the size makes files that differ only in trailing bytes that did not change the
  // lanes still get different sums.
  uint64_t h = size * kMul;
  for (uint64_t l : lane) {
    h = (h ^ l) * kMul;
    h ^= h >> 31;
  }
  sum = h;
  return true;
}

// The hash is appended over all bytes so far, the magic included, and `DecodeRecord` checks it
// over the same span.
std::string EncodeRecord(const Record& r) {
  std::string out(kMagic, 8);
  Put32(out, kVersion);
  PutName(out, r.table);
  Put32(out, static_cast<uint32_t>(r.entries.size()));
  for (const RecordEntry& e : r.entries) {
    PutName(out, e.target);
    PutName(out, e.new_name);
    Put64(out, e.original.device);
    Put64(out, e.original.inode);
    Put64(out, e.original.size);
    Put64(out, static_cast<uint64_t>(e.original.mtime_ns));
    Put64(out, e.replacement.device);
    Put64(out, e.replacement.inode);
    Put64(out, e.replacement.size);
    Put64(out, e.sum);
  }
  Put64(out, Fnv1a(out));
  return out;
}

bool DecodeRecord(const std::string& bytes, Record& r) {
  // 20 bytes is the least a record can have: magic, version and hash. The hash is checked before
  // any field is parsed.
  if (bytes.size() < 8 + 4 + 8 || bytes.compare(0, 8, kMagic, 8) != 0) return false;
  const std::string_view body(bytes.data(), bytes.size() - 8);
  if (DecodeLe64(bytes.data() + body.size()) != Fnv1a(body)) return false;
  Reader in(body.substr(8));
  uint32_t version = 0, n = 0;
  if (!in.U32(version) || version != kVersion || !in.Name(r.table) || !in.U32(n)) return false;
  // The count is bounded before the loop, so a damaged count cannot make it run for billions of
  // entries.
  if (n > 64) return false;  // a table, its memo and its indexes
  r.entries.clear();
  for (uint32_t i = 0; i < n; ++i) {
    RecordEntry e;
    if (!in.Name(e.target) || !in.Name(e.new_name) || !in.Identity(e.original, true) ||
        !in.Identity(e.replacement, false) || !in.U64(e.sum)) {
      return false;
    }
    r.entries.push_back(std::move(e));
  }
  // Trailing bytes after the last entry make the record invalid.
  return in.AtEnd();
}

std::string EncodeInPlace(const InPlaceRecord& r) {
  std::string out(kMagic, 8);
  Put32(out, kInPlaceVersion);
  PutName(out, r.table);
  Put64(out, r.table_id.device);
  Put64(out, r.table_id.inode);
  Put32(out, static_cast<uint32_t>(r.entries.size()));
  for (const InPlaceEntry& e : r.entries) {
    PutName(out, e.target);
    Put64(out, e.original.device);
    Put64(out, e.original.inode);
    Put64(out, e.original.size);
    Put64(out, static_cast<uint64_t>(e.original.mtime_ns));
    PutName(out, e.new_name);
    // 'B' marks a new file kept beside its target, and 'K' one kept in the keep folder; the
    // decoder accepts only these two bytes.
    out += e.new_beside ? 'B' : 'K';
    Put64(out, e.new_size);
    Put64(out, e.new_sum);
    PutName(out, e.old_name);
    Put64(out, e.old_size);
    Put64(out, e.old_sum);
  }
  Put64(out, Fnv1a(out));
  return out;
}

// Uses a different version from `DecodeRecord`, so each decoder rejects the other kind of record.
bool DecodeInPlace(const std::string& bytes, InPlaceRecord& r) {
  if (bytes.size() < 8 + 4 + 8 || bytes.compare(0, 8, kMagic, 8) != 0) return false;
  const std::string_view body(bytes.data(), bytes.size() - 8);
  if (DecodeLe64(bytes.data() + body.size()) != Fnv1a(body)) return false;
  Reader in(body.substr(8));
  uint32_t version = 0, n = 0;
  if (!in.U32(version) || version != kInPlaceVersion || !in.Name(r.table) || !in.U64(r.table_id.device) ||
      !in.U64(r.table_id.inode) || !in.U32(n) || n > 64) {
    return false;
  }
  r.entries.clear();
  for (uint32_t i = 0; i < n; ++i) {
    InPlaceEntry e;
    char where = 0;
    if (!in.Name(e.target) || !in.Identity(e.original, true) || !in.Name(e.new_name) || !in.Char(where) ||
        (where != 'B' && where != 'K') || !in.U64(e.new_size) || !in.U64(e.new_sum) || !in.Name(e.old_name) ||
        !in.U64(e.old_size) || !in.U64(e.old_sum)) {
      return false;
    }
    e.new_beside = where == 'B';
    r.entries.push_back(std::move(e));
  }
  return in.AtEnd();
}

namespace {

// A name as the file system compares it: byte for byte here; case folded
// where names are compared without regard to case.
std::string Folded(const std::string& name) {
#ifdef _WIN32
  return AsciiUpper(name);
#else
  return name;
#endif
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

// Adds 16 lowercase hex digits of the hash to ".kvTMP", most significant digit first. Only the
// base name is hashed, so tables with the same name in different folders get the same tag. On
// Windows "A.DBT" and "a.dbt" also get the same tag.
std::string OwnTag(const std::string& table_real) {
  static const char kHex[] = "0123456789abcdef";
  const uint64_t h = Fnv1a(Folded(BaseName(table_real)));
  std::string tag = ".kvTMP";
  for (int i = 15; i >= 0; --i) tag += kHex[(h >> (4 * i)) & 0xF];
  return tag;
}

std::string RecordName(const std::string& tag) { return tag + ".commit"; }

// The result is the tag, a dot, 8 characters from the 62 listed, and the suffix: 22 + 1 + 8 + 4 =
// 35 characters for ".new". The mutex guards the one shared generator across threads.
std::string FreshNewName(const std::string& tag, const std::string& suffix) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(os::ProcessId()) << 32)};
  std::string name = tag + ".";
  std::lock_guard<std::mutex> lock(mu);
  for (size_t i = 0; i < kRandomLetters; ++i) name += kChars[gen() % (sizeof(kChars) - 1)];
  return name + suffix;
}

// Checks the length first, so the `substr` call stays in range, then swaps the suffix for ".new"
// and reuses `IsNewName`. A ".commit" name under a 23-character keep tag must have 23 + 1 + 8 + 7
// = 39 characters.
bool IsKeepName(const std::string& keep_tag, const std::string& name, const std::string& suffix) {
  if (name.size() != keep_tag.size() + 1 + kRandomLetters + suffix.size()) return false;
  const std::string as_new = name.substr(0, name.size() - suffix.size()) + ".new";
  return name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 && IsNewName(keep_tag, as_new);
}

// Drops the 6 characters of ".kvTMP" and keeps the hex digits, so a table's keep tag and its own
// tag share the same hash.
std::string KeepTag(const std::string& table) { return ".kvKEEP" + OwnTag(table).substr(6); }

bool IsNewName(const std::string& tag, const std::string& name) {
  constexpr std::string_view kSuffix = ".new";
  if (name.size() != tag.size() + 1 + kRandomLetters + kSuffix.size()) return false;
  if (name.compare(0, tag.size(), tag) != 0 || name[tag.size()] != '.') return false;
  for (size_t i = 0; i < kRandomLetters; ++i) {
    const char c = name[tag.size() + 1 + i];
    if (!IsAsciiLower(c) && !IsAsciiUpper(c) && !(c >= '0' && c <= '9')) return false;
  }
  return name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Accepts a plain name equal to the table's name, or one whose extension is DBT, FPT or NTX in any
// case.
bool IsTablesFile(const std::string& table, const std::string& name) {
  if (!PlainName(name)) return false;
  if (SameName(name, table)) return true;
  const std::string ext = AsciiUpper(Extension(name));
  return ext == "DBT" || ext == "FPT" || ext == "NTX";
}

}  // namespace kv::base
