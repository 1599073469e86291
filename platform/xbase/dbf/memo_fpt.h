// FPT memo files: the header holds the next free block (BE, bytes 0-3) and the
// block size (BE, bytes 6-7); values start at offset 1024 or later, each with a
// BE type word (1 = text) and a BE length in front, and may hold any byte.
//
// A value takes ceil((8 + length) / block size) blocks; the unused bytes after
// it are zero but the last byte of its last block, which is 0xAF. The file stays
// a whole number of blocks.
#pragma once

#include "platform/xbase/dbf/memo_file.h"

namespace kv::xb::dbf {

inline constexpr uint64_t kFptHeader = 512;
inline constexpr uint64_t kFptFirstData = 1024;
inline constexpr uint32_t kFptText = 1;

class FptMemo : public MemoFile {
 public:
  static std::unique_ptr<FptMemo> Open(File file);
  static std::unique_ptr<FptMemo> Create(const std::string& header_like, uint32_t block_size, File file);

  std::string Read(uint64_t block) override;
  uint64_t Replace(uint64_t old_block, std::string_view value) override;
  uint64_t CopyTo(uint64_t block, MemoFile& dest) override;
  void MapAt(uint64_t block, const ByteMap& map) override;
  uint64_t CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) override;
  void Flush() override;
  MemoKind kind() const override { return MemoKind::kFpt; }

  const std::string& header() const { return header_; }
  uint32_t block_size() const { return block_size_; }
  uint64_t next_free() const { return next_free_; }

 private:
  explicit FptMemo(File file) : MemoFile(std::move(file)) {}
  std::string ReadTyped(uint64_t block, uint32_t& type);
  // The length of the value at `block`, checked against the room it may
  // take; raises kMemoDamaged.
  uint64_t ValueLength(uint64_t block, uint32_t& type);
  // Where a value starting at byte `at` must end by.
  uint64_t ValueRoom(uint64_t at) const;
  // Whether the value at `block` is `value` of `type`; sets its length.
  bool Holds(uint64_t block, uint32_t type, std::string_view value, uint64_t& len);
  // Keeps a value for the next read of its block, unless it is large: a
  // large value is held once, by whoever asked for it.
  void Remember(uint64_t block, uint32_t type, std::string_view value);
  static constexpr size_t kCachedAtMost = 256 << 10;
  uint64_t Append(uint32_t type, std::string_view value);
  void WriteValue(uint64_t block, uint32_t type, std::string_view value);
  uint64_t BlocksFor(uint64_t len) const { return (8 + len + block_size_ - 1) / block_size_; }

  std::string header_;  // bytes 0-511
  uint32_t block_size_ = 64;
  uint64_t next_free_ = 0;
  uint64_t size_ = 0;
  uint64_t cached_block_ = 0;
  uint32_t cached_type_ = kFptText;
  std::string cached_value_;
};

}  // namespace kv::xb::dbf
