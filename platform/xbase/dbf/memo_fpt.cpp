#include "platform/xbase/dbf/memo_fpt.h"

#include "platform/base/coding.h"

#include <new>

namespace kv::xb::dbf {

std::unique_ptr<FptMemo> FptMemo::Open(File file) {
  std::unique_ptr<FptMemo> memo(new FptMemo(std::move(file)));
  memo->size_ = memo->file_.Size();
  if (memo->size_ < kFptHeader) Raise(Fault::kMemoDamaged, memo->path());
  memo->header_.resize(kFptHeader);
  memo->file_.ReadExact(0, memo->header_.data(), kFptHeader, Fault::kMemoDamaged);
  memo->next_free_ = base::DecodeBe32(memo->header_, 0);
  memo->block_size_ = base::DecodeBe16(memo->header_, 6);
  if (memo->block_size_ == 0) Raise(Fault::kMemoDamaged, memo->path());
  return memo;
}

std::unique_ptr<FptMemo> FptMemo::Create(const std::string& header_like, uint32_t block_size, File file) {
  std::unique_ptr<FptMemo> memo(new FptMemo(std::move(file)));
  memo->header_ = header_like;
  memo->header_.resize(kFptHeader, '\0');
  memo->block_size_ = block_size;
  memo->header_[4] = memo->header_[5] = '\0';
  base::EncodeBe16(memo->header_, 6, static_cast<uint16_t>(block_size));
  memo->next_free_ = (kFptFirstData + block_size - 1) / block_size;
  memo->io_.StartEmpty();
  base::EncodeBe32(memo->header_, 0, static_cast<uint32_t>(memo->next_free_));
  // The header and a cleared private area up to the first value.
  std::string start(memo->next_free_ * block_size, '\0');
  start.replace(0, kFptHeader, memo->header_);
  memo->io_.Write(0, start);
  memo->size_ = start.size();
  return memo;
}

uint64_t FptMemo::ValueRoom(uint64_t at) const {
  // A value that starts in the room the header says is used ends in it: a
  // length running past it is damaged, whatever the file's size.
  const uint64_t used = next_free_ * block_size_;
  return at < used && used < size_ ? used : size_;
}

uint64_t FptMemo::ValueLength(uint64_t block, uint32_t& type) {
  if (block > size_ / block_size_) Raise(Fault::kMemoDamaged, path());
  const uint64_t at = block * block_size_;
  if (at < kFptHeader || at + 8 > size_) Raise(Fault::kMemoDamaged, path());
  char head[8];
  if (io_.Read(at, head, 8) != 8) Raise(Fault::kMemoDamaged, path());
  type = base::DecodeBe32(head);
  const uint64_t len = base::DecodeBe32(head + 4);
  if (len > ValueRoom(at) - at - 8) Raise(Fault::kMemoDamaged, path());
  return len;
}

void FptMemo::Remember(uint64_t block, uint32_t type, std::string_view value) {
  if (value.size() > kCachedAtMost) {
    cached_block_ = 0;
    std::string().swap(cached_value_);
    return;
  }
  cached_block_ = block;
  cached_type_ = type;
  cached_value_.assign(value);
}

std::string FptMemo::ReadTyped(uint64_t block, uint32_t& type) {
  if (block == 0) {
    type = kFptText;
    return {};
  }
  if (block == cached_block_) {
    type = cached_type_;
    return cached_value_;
  }
  const uint64_t len = ValueLength(block, type);
  std::string out;
  try {
    out.resize(static_cast<size_t>(len));
  } catch (const std::bad_alloc&) {
    Raise(Fault::kOutOfMemory, path());
  }
  if (io_.Read(block * block_size_ + 8, out.data(), out.size()) != out.size()) Raise(Fault::kMemoDamaged, path());
  Remember(block, type, out);
  return out;
}

bool FptMemo::Holds(uint64_t block, uint32_t type, std::string_view value, uint64_t& len) {
  uint32_t old_type = 0;
  len = ValueLength(block, old_type);
  if (old_type != type || len != value.size()) return false;
  if (block == cached_block_) return cached_value_ == value;
  // In pieces: the old value is never held whole beside the new one.
  char buf[16384];
  const uint64_t at = block * block_size_ + 8;
  for (uint64_t done = 0; done < len;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof buf, len - done));
    if (io_.Read(at + done, buf, n) != n) Raise(Fault::kMemoDamaged, path());
    if (value.compare(static_cast<size_t>(done), n, std::string_view(buf, n)) != 0) return false;
    done += n;
  }
  return true;
}

std::string FptMemo::Read(uint64_t block) {
  uint32_t type = 0;
  return ReadTyped(block, type);
}

void FptMemo::WriteValue(uint64_t block, uint32_t type, std::string_view value) {
  const uint64_t room = BlocksFor(value.size()) * block_size_;
  char head[8];
  base::EncodeBe32(head, type);
  base::EncodeBe32(head + 4, static_cast<uint32_t>(value.size()));
  const uint64_t at = block * block_size_;
  io_.Write(at, std::string_view(head, 8));
  io_.Write(at + 8, value);
  // The rest of the last block cleared, with the end mark in its last byte.
  if (8 + value.size() < room) {
    std::string tail(static_cast<size_t>(room - 8 - value.size()), '\0');
    tail.back() = static_cast<char>(0xAF);
    io_.Write(at + 8 + value.size(), tail);
  }
  if (at + room > size_) size_ = at + room;
  Remember(block, type, value);
}

uint64_t FptMemo::Replace(uint64_t old_block, std::string_view value) {
  if (value.size() > 0xFFFFFFF0u) Raise(Fault::kWrite, path());
  uint64_t old_len = 0;
  bool have_old = false;
  if (old_block != 0) {
    try {
      if (Holds(old_block, kFptText, value, old_len)) return old_block;
      have_old = true;
    } catch (const Error&) {
      // A block that holds no value gives no room to reuse: write anew.
    }
  }
  if (value.empty()) return 0;
  if (have_old && BlocksFor(value.size()) <= BlocksFor(old_len)) {
    WriteValue(old_block, kFptText, value);
    return old_block;
  }
  return Append(kFptText, value);
}

uint64_t FptMemo::Append(uint32_t type, std::string_view value) {
  uint64_t block = next_free_;
  const uint64_t end_block = (size_ + block_size_ - 1) / block_size_;
  if (end_block > block) block = end_block;
  const uint64_t first = (kFptHeader + block_size_ - 1) / block_size_;
  if (block < first) block = first;
  if (block + BlocksFor(value.size()) > kLastMemoBlock) Raise(Fault::kTooLarge, path());
  WriteValue(block, type, value);
  next_free_ = block + BlocksFor(value.size());
  return block;
}

uint64_t FptMemo::CopyTo(uint64_t block, MemoFile& dest) {
  uint32_t type = 0;
  const std::string value = ReadTyped(block, type);
  if (value.empty() && type == kFptText) return 0;
  auto* fpt = dynamic_cast<FptMemo*>(&dest);
  if (fpt == nullptr) return dest.Replace(0, value);
  return fpt->Append(type, value);
}

void FptMemo::MapAt(uint64_t block, const ByteMap& map) {
  if (block == 0) return;
  uint32_t type = 0;
  std::string value = ReadTyped(block, type);
  if (type != kFptText || !map.Apply(value.data(), value.size())) return;
  io_.Write(block * block_size_ + 8, value);
  Remember(block, type, value);
}

uint64_t FptMemo::CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) {
  uint32_t type = 0;
  std::string value = ReadTyped(block, type);
  if (value.empty() && type == kFptText) return 0;
  if (map != nullptr && type == kFptText) map->Apply(value.data(), value.size());
  auto* fpt = dynamic_cast<FptMemo*>(&dest);
  if (fpt == nullptr) return dest.Replace(0, value);
  return fpt->Append(type, value);
}

void FptMemo::Flush() {
  base::EncodeBe32(header_, 0, static_cast<uint32_t>(next_free_));
  io_.Write(0, std::string_view(header_.data(), 4));
  io_.Flush();
}

}  // namespace kv::xb::dbf
