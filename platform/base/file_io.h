// The calls that change a user's files on disk: create, write, fsync, rename.
//
// Every one of them passes through here, so that a test can make the N-th of
// them fail (as a full disk or an I/O error would) or end the process on the
// spot (as a kill or a power cut would), and check what each outcome leaves.
// They behave as the system calls do: false (or -1) with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::base {

// A new file, created exclusively for reading and writing with `mode`
// (before the umask); -1 and errno on failure.
int CreateNew(const std::string& path, unsigned mode);
// All `n` bytes at `offset`; a short write counts as ENOSPC.
bool WriteAt(int fd, const char* data, size_t n, uint64_t offset);
// All `n` bytes at the file position.
bool WriteAll(int fd, const char* data, size_t n);
bool SyncFile(int fd);
// The folder's entries on disk (a file system that cannot sync folders passes).
bool SyncFolder(const std::string& folder);
// Puts `from` in the place of `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to);
// Renames `from` to `to`; fails, changing nothing, when `to` exists already.
bool RenameNoReplace(const std::string& from, const std::string& to);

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
