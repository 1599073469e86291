#include "platform/xbase/dbf/memo_dbt.h"

#include <cstring>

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

void DbtMemo::ReadInto(uint64_t block, std::string& out) {
  out.clear();
  if (block == 0) return;
  if (block == cached_block_) {
    out.assign(cached_value_);
    return;
  }
  if (block > size_ / kDbtBlock || block * kDbtBlock >= size_) Raise(Fault::kMemoDamaged, path());
  uint64_t at = block * kDbtBlock;
  char buf[4096];
  while (at < size_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, size_ - at));
    const size_t got = io_.Read(at, buf, want);
    if (got == 0) break;
    const void* end = std::memchr(buf, kEndOfFile, got);
    if (end != nullptr) {
      out.append(buf, static_cast<const char*>(end) - buf);
      cached_block_ = block;
      cached_value_.assign(out);
      return;
    }
    out.append(buf, got);
    at += got;
  }
  // No end byte before the end of the file: the block does not hold a value.
  out.clear();
  Raise(Fault::kMemoDamaged, path());
}

uint64_t DbtMemo::Replace(uint64_t old_block, std::string_view value) {
  value = CutAtEnd(value);
  uint64_t old_len = 0;
  bool have_old = false;
  if (old_block != 0) {
    if (old_block == cached_block_) {
      if (cached_value_ == value) return old_block;
      old_len = cached_value_.size();
      have_old = true;
    } else {
      try {
        old_len = Read(old_block).size();
        have_old = true;
        if (cached_value_ == value) return old_block;
      } catch (const Error&) {
        // A block that holds no value gives no room to reuse: write anew.
      }
    }
  }
  if (value.empty()) return 0;
  if (have_old) {
    const uint64_t room = BlocksFor(old_len) * kDbtBlock;
    if (value.size() + 1 <= room) {
      const uint64_t at = old_block * kDbtBlock;
      std::string& bytes = bytes_;
      bytes.assign(value);
      bytes.push_back(kEndOfFile);
      if (bytes.size() < room) bytes.push_back(kEndOfFile);
      // Clear the rest of the last block used, inside the old blocks and the file.
      uint64_t end = (bytes.size() + kDbtBlock - 1) / kDbtBlock * kDbtBlock;
      if (end > room) end = room;
      if (at + end > size_) end = size_ > at + bytes.size() ? size_ - at : bytes.size();
      if (end > bytes.size()) bytes.resize(static_cast<size_t>(end), '\0');
      io_.Write(at, bytes);
      if (at + bytes.size() > size_) size_ = at + bytes.size();
      cached_block_ = old_block;
      cached_value_.assign(value);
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
  std::string& bytes = bytes_;
  bytes.assign(value);
  bytes.push_back(kEndOfFile);
  bytes.push_back(kEndOfFile);
  const uint64_t at = block * kDbtBlock;
  io_.Write(at, bytes);
  if (at + bytes.size() > size_) size_ = at + bytes.size();
  next_free_ = block + BlocksFor(value.size());
  cached_block_ = block;
  cached_value_.assign(value);
  return block;
}

uint64_t DbtMemo::CopyTo(uint64_t block, MemoFile& dest) {
  ReadInto(block, copy_);
  return dest.Replace(0, copy_);
}

void DbtMemo::MapAt(uint64_t block, const ByteMap& map) {
  if (block == 0) return;
  ReadInto(block, copy_);
  if (!map.Apply(copy_.data(), copy_.size())) return;
  // The end bytes after the value stay where they are.
  io_.Write(block * kDbtBlock, copy_);
  cached_block_ = block;
  cached_value_.assign(copy_);
}

uint64_t DbtMemo::CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) {
  ReadInto(block, copy_);
  if (map != nullptr) map->Apply(copy_.data(), copy_.size());
  return dest.Replace(0, copy_);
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
