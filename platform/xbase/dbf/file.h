// Files as the table engine holds them: regular files only, opened for reading
// and writing under an exclusive, non-blocking lock.
//
// "Exclusive": on Windows an open that shares nothing, so another program's
// open fails while we hold the file; on POSIX base::LockExclusive, a flock and
// an open-file-description write lock, both belonging to the open file
// description, so a second open of the same file fails from this process as
// well as from any other, and a POSIX record lock of another program counts.
// "Read-only" is Windows' attribute, or the missing owner write bit, checked
// here on the mode itself, because root could write such a file anyway.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/kept_memory.h"
#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::dbf {

class File {
 public:
  File() = default;
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~File() { Close(); }
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file exclusively for reading and writing. Never
  // blocks: a FIFO or device is refused by its type before it is opened, and the
  // open itself is non-blocking. After the lock the path must still name the
  // file locked; a file replaced meanwhile is opened again, a few times, then
  // counts as in use. Raises kNotFound, kNotRegular, kReadOnly, kInUse or
  // kOpenFailed with `path` as the file name.
  static File OpenExclusive(const std::string& path);

  static constexpr int kOpenAttempts = 5;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  uint64_t Size() const;  // raises kRead
  // Reads up to `n` bytes at `offset`; returns how many were read (fewer only at
  // the end of the file). Raises kRead.
  size_t ReadAt(uint64_t offset, char* buf, size_t n) const;
  // Reads exactly `n` bytes; raises `short_fault` when the file ends first.
  void ReadExact(uint64_t offset, char* buf, size_t n, Fault short_fault) const;
  void WriteAt(uint64_t offset, std::string_view bytes);  // whole, or raises kWrite
  void Sync();                                            // raises kWrite
  void Close();
  // Gives up the descriptor without closing it (its lock stays with it).
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// A window of a file in memory: reads are served from it, writes inside it or
// appended at the file's end (past the window's last byte) stay in it until
// Flush(), which writes the changed bytes back in one piece. So that a walk
// through a memo file that reads and rewrites its values costs a few large
// reads and writes instead of two small ones per value.
class FileWindow {
 public:
  explicit FileWindow(File& file, size_t capacity = 256 * 1024) : file_(file), cap_(capacity), buf_(capacity) {}
  ~FileWindow() = default;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Reads up to `n` bytes at `offset`; fewer only at the end of the file.
  size_t Read(uint64_t offset, char* buf, size_t n);
  void Write(uint64_t offset, std::string_view bytes);
  void Flush();  // raises kWrite
  // For a file just made, empty: everything written goes to the window first.
  void StartEmpty();
  // Forgets the window without writing (after its file was closed or replaced).
  void Drop();

 private:
  void Fill(uint64_t offset);

  // Makes bytes [n_, upto) of the window valid: zero bytes, as the file past
  // its end reads.
  void ZeroTo(size_t upto);

  File& file_;
  size_t cap_;
  uint64_t start_ = 0;
  base::Buffer buf_;    // the window's bytes, cap_ of them; memory kept for reuse
  size_t n_ = 0;        // how many of them are valid
  bool to_eof_ = false; // the window holds the file up to its end
  size_t dirty_lo_ = SIZE_MAX;
  size_t dirty_hi_ = 0;  // one past the last changed byte
};

}  // namespace kv::xb::dbf
