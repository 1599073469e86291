// The calls that change a user's files on disk: create, write, truncate,
// fsync, rename, remove.
//
// Every one of them passes through here, to the file system in use
// (FileSystem: the system's own, or a test's stand-in), so that a test can
// make the N-th of them fail (as a full disk or an I/O error would), end the
// process on the spot (as a kill would), or, with PowerCutFileSystem, see what
// a power cut at that moment would have kept. They behave as the system calls
// do: false (or -1) with errno set.
//
// Files are named by their descriptor (an int: on Windows a C runtime
// descriptor over the file's handle) and paths by their bytes as the layer
// above holds them; nothing below is tied to one system's types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::base {

// The operations of one file system. A backend does each as one system call
// (or the fewest that give the same effect) and sets errno on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A new file, created exclusively for reading and writing with the
  // permission bits `mode` (before the umask); never through a link.
  virtual int CreateNew(const std::string& path, uint32_t mode) = 0;
  // Up to `n` bytes at `offset` (at the file position for kAtPosition): what
  // was written, or -1.
  static constexpr uint64_t kAtPosition = ~uint64_t{0};
  virtual int64_t Write(int fd, const char* data, size_t n, uint64_t offset) = 0;
  virtual bool Truncate(int fd, uint64_t size) = 0;
  virtual bool SyncFile(int fd) = 0;
  // The folder's entries on disk; a system that cannot sync a folder (or
  // makes its entries durable with the file) passes.
  virtual bool SyncFolder(const std::string& folder) = 0;
  virtual bool RenameOver(const std::string& from, const std::string& to) = 0;
  // Fails with EEXIST, changing nothing, when `to` exists already.
  virtual bool RenameNoReplace(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
};

// The system's own file system.
FileSystem& SystemFileSystem();
// The file system every call below goes to; the system's unless a test set
// another. Not for use while other threads make file calls.
FileSystem& CurrentFileSystem();
// nullptr: the system's own again. The caller keeps `fs` alive while in use.
void UseFileSystem(FileSystem* fs);

// A new file, created exclusively for reading and writing with `mode`
// (before the umask); -1 and errno on failure.
int CreateNew(const std::string& path, uint32_t mode);
// All `n` bytes at `offset`; a short write counts as ENOSPC.
bool WriteAt(int fd, const char* data, size_t n, uint64_t offset);
// All `n` bytes at the file position.
bool WriteAll(int fd, const char* data, size_t n);
bool Truncate(int fd, uint64_t size);
bool SyncFile(int fd);
// The folder's entries on disk (a file system that cannot sync folders passes).
bool SyncFolder(const std::string& folder);
// Puts `from` in the place of `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to);
// Renames `from` to `to`; fails, changing nothing, when `to` exists already.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Removes the name `path` (a file, never a folder).
bool Remove(const std::string& path);

// What the N-th counted call does.
enum class Fault {
  kFail,  // returns failure with the given errno, having done nothing
  kKill,  // the process ends at once by SIGKILL, before the call
};
// Counts the calls above from now on; the n-th (from 1) meets `fault`.
// n == 0 only counts.
void InjectFault(uint64_t n, Fault fault = Fault::kFail, int err = 5 /* EIO */);
// One more fault at the n-th call, counted from the last InjectFault (up to four).
void AddFault(uint64_t n, Fault fault = Fault::kFail, int err = 5 /* EIO */);
// Stops injecting and counting.
void ClearFault();
// The calls counted since the last InjectFault.
uint64_t CountedCalls();

}  // namespace kv::base
