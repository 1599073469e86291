// A table's memo file: DBT (512-byte blocks, values ended by 1A) or FPT (blocks
// of the size in its header, values with a type and length in front).
//
// Block numbers are those stored in the table's M fields; 0 means no value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/dbf_format.h"
#include "platform/xbase/dbf/file.h"

namespace kv::xb::dbf {

// Both kinds keep the next free block in 32 bits of their header: a value
// that would end past this block cannot be stored, for the header could not
// say where the free room begins.
inline constexpr uint64_t kLastMemoBlock = UINT32_MAX;

class MemoFile {
 public:
  virtual ~MemoFile() = default;

  // Checks the header of an opened memo file; raises kMemoDamaged.
  static std::unique_ptr<MemoFile> Open(MemoKind kind, File file);
  // A new, empty memo file in `file` with the layout of `like` (same kind and
  // block size); nothing is written until the first value or Flush().
  static std::unique_ptr<MemoFile> CreateLike(const MemoFile& like, File file);

  // The value starting at `block`; raises kMemoDamaged when it cannot be there.
  virtual std::string Read(uint64_t block) = 0;
  // The same into `out`, whose room is used again (for a walk over many values).
  virtual void ReadInto(uint64_t block, std::string& out) { out = Read(block); }
  // Stores `value` in place of the value at `old_block` (0: none) and returns
  // the block it now starts at: the same block when the new value fits in the
  // blocks the old one was given, else the next free block. An empty value
  // needs no block and gives 0.
  virtual uint64_t Replace(uint64_t old_block, std::string_view value) = 0;
  // Copies the value at `block` of this file to the end of `dest` (of the same
  // kind), keeping whatever the value's header says; returns its new block.
  virtual uint64_t CopyTo(uint64_t block, MemoFile& dest) = 0;
  // Passes the text value at `block` through `map` where it lies (the length
  // stays, so does the block). Values that are not text (FPT pictures and
  // binary data) are left as they are.
  virtual void MapAt(uint64_t block, const ByteMap& map) = 0;
  // Copies the value at `block` to the end of `dest` (of the same kind) with
  // its type, a text value passed through `map` when there is one; returns
  // its new block (0 for an empty text value).
  virtual uint64_t CopyMapped(uint64_t block, MemoFile& dest, const ByteMap* map) = 0;
  // Writes the header (next free block) and whatever the window holds.
  virtual void Flush() = 0;

  File& file() { return file_; }
  const File& file() const { return file_; }
  const std::string& path() const { return file_.path(); }
  virtual MemoKind kind() const = 0;

 protected:
  explicit MemoFile(File file) : file_(std::move(file)) {}
  File file_;
  FileWindow io_{file_};  // every read and write of the values and the header
};

}  // namespace kv::xb::dbf
