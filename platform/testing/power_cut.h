// A file system that remembers what is not yet on disk, so that a test can
// see what a power cut at any moment would have kept.
//
// Every change goes to the real files at once (the process sees them as it
// would) and into a journal in `stash`, with what it takes to undo it: the
// bytes a write covered, the file a rename or a removal took away (kept by a
// second link in `stash`, which must lie on the data's file system). A file's
// fsync makes its earlier writes durable; a folder's fsync makes its earlier
// entries (creates, renames into or out of it, removals) durable. Nothing
// else is: no write-back in between, no sync of one file for another.
//
// The journal is a file, so it outlives a process killed mid-way: a child
// killed at a counted call (KilledAtCall) and the parent's CutPower then
// give the state a power cut at that call would have left; a recovery run
// under the same journal after the kill, then CutPower, the state of a power
// cut soon after it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/file_io.h"

namespace kv::testing {

class PowerCutFileSystem final : public base::FileSystem {
 public:
  explicit PowerCutFileSystem(std::string stash);
  int CreateNew(const std::string& path, uint32_t mode) override;
  int64_t Write(int fd, const char* data, size_t n, uint64_t offset) override;
  bool Truncate(int fd, uint64_t size) override;
  bool SyncFile(int fd) override;
  bool SyncFolder(const std::string& folder) override;
  bool RenameOver(const std::string& from, const std::string& to) override;
  bool RenameNoReplace(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;

 private:
  // Notes the bytes [offset, offset + n) of the file open at `fd` and its
  // size, before they change.
  void KeepOld(int fd, uint64_t offset, uint64_t n);
  // A second link to the file at `path` (or open at `fd`) in the stash;
  // its identity ("dev-ino"), empty when there is none.
  std::string Keep(const std::string& path);
  std::string KeepFd(int fd);
  void Note(const std::string& line);

  std::string stash_;
  std::mutex mu_;
  uint64_t seq_ = 0;
};

// What a cut keeps of what was not durable.
enum class CutModel {
  // Nothing: every write and folder entry not synced is gone.
  kDropAll,
  // As a file system that writes a folder's entries out of order (FAT, ext2,
  // ext4 without a journal): renames and removals not yet synced reached
  // the disk, new names not yet synced did not; unsynced writes are gone.
  kNewNamesLost,
  // Any of them, each write and each folder entry kept or lost as `seed`
  // draws it: a disk that writes back whatever it likes, in any order.
  kAnyOf,
};

// Puts the files back as the power cut would have left them, then empties
// the journal of `stash`.
void CutPower(const std::string& stash, CutModel model, unsigned seed = 0);
// Forgets the journal of `stash` without undoing anything.
void ForgetJournal(const std::string& stash);

// Installs a PowerCutFileSystem over `stash` for the scope.
class PowerCutScope {
 public:
  explicit PowerCutScope(const std::string& stash) : fs_(stash) { base::UseFileSystem(&fs_); }
  ~PowerCutScope() { base::UseFileSystem(nullptr); }
  PowerCutScope(const PowerCutScope&) = delete;
  PowerCutScope& operator=(const PowerCutScope&) = delete;

 private:
  PowerCutFileSystem fs_;
};

}  // namespace kv::testing
