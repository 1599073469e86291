// DBT memo files: 512-byte blocks, block 0 the header (next free block, LE, at
// bytes 0-3), each value from the start of its block up to the first 1A.
//
// A value is written followed by 1A 1A and is given ceil((length + 1) / 512)
// blocks, so the second 1A of a value that fills its blocks but one byte lies in
// the first byte of the next block, where the next value may begin. Rewriting in
// place therefore writes only inside the blocks the old value was given.
//
// A 1A inside a value cannot be stored: any reader stops there. Such a value is
// stored up to its first 1A, which is exactly what reading it back gives with
// the files' own engine. Text conversion never makes a 1A out of another byte.
#pragma once

#include <functional>

#include "platform/xbase/dbf/memo_file.h"

namespace kv::xb::dbf {

inline constexpr uint64_t kDbtBlock = 512;

class DbtMemo : public MemoFile {
 public:
  static std::unique_ptr<DbtMemo> Open(File file);
  static std::unique_ptr<DbtMemo> Create(const std::string& header_like, File file);

  std::string Read(uint64_t block) override;
  void ReadInto(uint64_t block, std::string& out) override;
  uint64_t Replace(uint64_t old_block, std::string_view value) override;
  uint64_t CopyTo(uint64_t block, MemoFile& dest) override;
  void MapAt(uint64_t block, const ByteMap& map) override;
  uint64_t CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) override;
  void Flush() override;
  MemoKind kind() const override { return MemoKind::kDbt; }

  const std::string& header() const { return header_; }
  uint64_t next_free() const { return next_free_; }

 private:
  explicit DbtMemo(File file) : MemoFile(std::move(file)) {}
  uint64_t Append(std::string_view value);
  // Hands `piece` the value at `block` in pieces, up to its end byte; its
  // length. Raises kMemoDamaged where no end byte lies in the room it may take.
  uint64_t Scan(uint64_t block, const std::function<void(std::string_view)>& piece);
  // Whether the value at `block` is `value`; sets its length.
  bool Holds(uint64_t block, std::string_view value, uint64_t& len);
  // Keeps a value for the next read of its block, unless it is large: a
  // large value is held once, by whoever asked for it.
  void Remember(uint64_t block, std::string_view value);
  void LetGoOfCopy();
  static constexpr size_t kCachedAtMost = 256 << 10;
  void WriteNextFree();

  std::string header_;  // the 512-byte header block as found
  uint64_t next_free_ = 1;
  uint64_t size_ = 0;
  // The last value read or written, so that a rewrite need not read it again.
  uint64_t cached_block_ = 0;
  std::string cached_value_;
  std::string bytes_;  // a value as written, kept for its room
  std::string copy_;   // a value on its way to another memo file
};

}  // namespace kv::xb::dbf
