#include "platform/xbase/dbf/memo_dbt.h"

#include <cstring>
#include <functional>
#include <new>

#include "platform/base/coding.h"

namespace kv::xb::dbf {

namespace {

uint64_t BlocksFor(uint64_t len) { return (len + 1 + kDbtBlock - 1) / kDbtBlock; }

std::string_view CutAtEnd(std::string_view value) {
  const size_t end = value.find(kEndOfFile);
  return end == std::string_view::npos ? value : value.substr(0, end);
}

}  // namespace

std::unique_ptr<DbtMemo> DbtMemo::Open(File file) {
  std::unique_ptr<DbtMemo> memo(new DbtMemo(std::move(file)));
  memo->size_ = memo->file_.Size();
  memo->header_.resize(kDbtBlock);
  if (memo->size_ < kDbtBlock) Raise(Fault::kMemoDamaged, memo->path());
  memo->file_.ReadExact(0, memo->header_.data(), kDbtBlock, Fault::kMemoDamaged);
  memo->next_free_ = base::DecodeLe32(memo->header_, 0);
  return memo;
}

std::unique_ptr<DbtMemo> DbtMemo::Create(const std::string& header_like, File file) {
  std::unique_ptr<DbtMemo> memo(new DbtMemo(std::move(file)));
  memo->header_ = header_like;
  memo->header_.resize(kDbtBlock, '\0');
  memo->next_free_ = 1;
  memo->io_.StartEmpty();
  memo->WriteNextFree();
  memo->io_.Write(0, memo->header_);
  memo->size_ = kDbtBlock;
  return memo;
}

std::string DbtMemo::Read(uint64_t block) {
  std::string out;
  ReadInto(block, out);
  return out;
}

uint64_t DbtMemo::Scan(uint64_t block, const std::function<void(std::string_view)>& piece) {
  if (block > size_ / kDbtBlock || block * kDbtBlock >= size_) Raise(Fault::kMemoDamaged, path());
  // A value that starts in the blocks the header says are used ends in them:
  // a block past them cannot be part of it.
  const uint64_t used = next_free_ * kDbtBlock;
  const uint64_t end = block < next_free_ && used < size_ ? used : size_;
  uint64_t at = block * kDbtBlock;
  char buf[4096];
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, end - at));
    const size_t got = io_.Read(at, buf, want);
    if (got == 0) break;
    const void* stop = std::memchr(buf, kEndOfFile, got);
    if (stop != nullptr) {
      piece(std::string_view(buf, static_cast<size_t>(static_cast<const char*>(stop) - buf)));
      return at + static_cast<uint64_t>(static_cast<const char*>(stop) - buf) - block * kDbtBlock;
    }
    piece(std::string_view(buf, got));
    at += got;
  }
  // No end byte where the value may lie: the block does not hold a value.
  Raise(Fault::kMemoDamaged, path());
}

void DbtMemo::Remember(uint64_t block, std::string_view value) {
  if (value.size() > kCachedAtMost) {
    cached_block_ = 0;
    std::string().swap(cached_value_);
    return;
  }
  cached_block_ = block;
  cached_value_.assign(value);
}

void DbtMemo::ReadInto(uint64_t block, std::string& out) {
  out.clear();
  if (block == 0) return;
  if (block == cached_block_) {
    out.assign(cached_value_);
    return;
  }
  try {
    Scan(block, [&](std::string_view p) { out.append(p); });
  } catch (const std::bad_alloc&) {
    std::string().swap(out);
    Raise(Fault::kOutOfMemory, path());
  } catch (...) {
    std::string().swap(out);
    throw;
  }
  Remember(block, out);
}

bool DbtMemo::Holds(uint64_t block, std::string_view value, uint64_t& len) {
  if (block == cached_block_) {
    len = cached_value_.size();
    return cached_value_ == value;
  }
  bool same = true;
  uint64_t done = 0;
  len = Scan(block, [&](std::string_view p) {
    same = same && done + p.size() <= value.size() && value.compare(static_cast<size_t>(done), p.size(), p) == 0;
    done += p.size();
  });
  return same && len == value.size();
}

uint64_t DbtMemo::Replace(uint64_t old_block, std::string_view value) {
  value = CutAtEnd(value);
  uint64_t old_len = 0;
  bool have_old = false;
  if (old_block != 0) {
    try {
      if (Holds(old_block, value, old_len)) return old_block;
      have_old = true;
    } catch (const Error&) {
      // A block that holds no value gives no room to reuse: write anew.
    }
  }
  if (value.empty()) return 0;
  if (have_old) {
    const uint64_t room = BlocksFor(old_len) * kDbtBlock;
    if (value.size() + 1 <= room) {
      const uint64_t at = old_block * kDbtBlock;
      // The end bytes, and the rest of the last block used cleared, inside
      // the old blocks and the file.
      const uint64_t written = value.size() + (value.size() + 2 <= room ? 2 : 1);
      uint64_t end = (written + kDbtBlock - 1) / kDbtBlock * kDbtBlock;
      if (end > room) end = room;
      if (at + end > size_) end = size_ > at + written ? size_ - at : written;
      std::string tail(static_cast<size_t>(std::max(end, written) - value.size()), '\0');
      tail[0] = kEndOfFile;
      if (written - value.size() == 2) tail[1] = kEndOfFile;
      io_.Write(at, value);
      io_.Write(at + value.size(), tail);
      if (at + value.size() + tail.size() > size_) size_ = at + value.size() + tail.size();
      Remember(old_block, value);
      return old_block;
    }
  }
  return Append(value);
}

uint64_t DbtMemo::Append(std::string_view value) {
  uint64_t block = next_free_;
  // Never write over bytes past the recorded end (only the stray second 1A of
  // the last value may lie there).
  if (size_ > block * kDbtBlock + 1) block = (size_ + kDbtBlock - 1) / kDbtBlock;
  if (block == 0) block = 1;
  if (block + BlocksFor(value.size()) > kLastMemoBlock) Raise(Fault::kTooLarge, path());
  static constexpr char kEnds[2] = {kEndOfFile, kEndOfFile};
  const uint64_t at = block * kDbtBlock;
  io_.Write(at, value);
  io_.Write(at + value.size(), std::string_view(kEnds, 2));
  if (at + value.size() + 2 > size_) size_ = at + value.size() + 2;
  next_free_ = block + BlocksFor(value.size());
  Remember(block, value);
  return block;
}

// A large value passed on is not kept in the buffer meant for small ones.
void DbtMemo::LetGoOfCopy() {
  if (copy_.capacity() > kCachedAtMost) std::string().swap(copy_);
}

uint64_t DbtMemo::CopyTo(uint64_t block, MemoFile& dest) {
  ReadInto(block, copy_);
  const uint64_t moved = dest.Replace(0, copy_);
  LetGoOfCopy();
  return moved;
}

void DbtMemo::MapAt(uint64_t block, const ByteMap& map) {
  if (block == 0) return;
  ReadInto(block, copy_);
  if (map.Apply(copy_.data(), copy_.size())) {
    // The end bytes after the value stay where they are.
    io_.Write(block * kDbtBlock, copy_);
    Remember(block, copy_);
  }
  LetGoOfCopy();
}

uint64_t DbtMemo::CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) {
  ReadInto(block, copy_);
  if (map != nullptr) map->Apply(copy_.data(), copy_.size());
  const uint64_t moved = dest.Replace(0, copy_);
  LetGoOfCopy();
  return moved;
}

void DbtMemo::WriteNextFree() {
  base::EncodeLe32(header_, 0, static_cast<uint32_t>(next_free_));
}

void DbtMemo::Flush() {
  WriteNextFree();
  io_.Write(0, std::string_view(header_.data(), 4));
  io_.Flush();
}

}  // namespace kv::xb::dbf
