// One table's rewrite, committed whole or not at all.
//
// The new contents of the table, its memo file and its index files go into
// new files beside the originals, each with the original's owner, group and
// mode. The commit makes each durable with its name, writes a small record
// (table_commit_record.h) of the renames still to do, with what each original
// and each new file must still be, makes it durable, makes the renames, makes
// them durable and removes the record. Whoever opens the table next, holding
// its lock, first deals with a record found for it (RecoverTable): completes
// it, rolls it back, or refuses the table and touches nothing; new files of
// ours without a record are what an unfinished rewrite left, and are removed.
//
// Originals reached through links: the caller passes real paths (RealPath),
// so the target is replaced in its own folder and the link stays a link.
//
// Where the folder refuses new files, or a new file cannot be given the
// original's owner and group, the new contents are written over the
// originals, which keep their inode, owner, group and mode, and never without
// a copy of their old contents: copies and record go to the keep folder
// (table_commit_in_place.h); without one the rewrite is refused before
// anything has changed.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/base/table_commit_record.h"

namespace kv::base {

// The real path of an existing file: every link resolved; `path` itself when
// that fails.
std::string RealPath(const std::string& path);

// The table named `table` as its commits and recovery know it: its folder's
// real path and its own name there. A table reached through a link is at home
// beside the link, where its memo and index files are found; the link's
// target is what its commits replace.
std::string TableHome(const std::string& table);

// What made recovery refuse or undo a record.
enum class CommitProblem {
  kNone,
  kDamaged,   // no whole record
  kNotOurs,   // another user's, writable by others, or naming files not its table's
  kUndone,    // its files changed since: rolled back, the table as it was
  kStuck,     // partly placed and its files changed since: nothing touched
};

// A failure: the errno and the file it concerns, and for a record what was
// found (UTF-8, for the error log). Empty: success.
struct IoResult {
  IoResult() = default;
  IoResult(int e, std::string p, CommitProblem pr = CommitProblem::kNone, std::string d = {})
      : err(e), path(std::move(p)), problem(pr), detail(std::move(d)) {}
  int err = 0;
  std::string path;
  CommitProblem problem = CommitProblem::kNone;
  std::string detail;
  bool ok() const { return err == 0; }
};

class CommitBatch;

class TableCommit {
 public:
  // `table`: the table's path (TableHome); its tag names every file below.
  explicit TableCommit(std::string table);
  // Unless committed: every new file closed and removed.
  ~TableCommit();
  TableCommit(const TableCommit&) = delete;
  TableCommit& operator=(const TableCommit&) = delete;

  // A new, empty file to take the place of `target` (a real path: the table,
  // its memo or one of its index files) at the commit, with the owner, group
  // and mode of the original open at `like`; locked (LockExclusive) from the
  // start. Sets `fd`, owned by the commit.
  IoResult Add(const std::string& target, int like, int& fd);

  // Syncs every new file and its name, then records, renames and removes the
  // record. A failure before the record is in place leaves every original
  // as it was and removes the new files; a failure after it leaves the record
  // for the next open to complete.
  IoResult Commit();

  // Commit for each of `commits`, in their order, with their waits shared:
  // each one's renames still start only once its own record is on disk. The
  // first failure is returned; the commit it met and every later one are left
  // as Commit leaves them on a failure at that point (dropped before the
  // record, decided after it), and a later commit is never made while an
  // earlier one was dropped.
  // With kWhenDone each record stays until RemoveRecord or the commit goes
  // (the table's lock still held by whoever holds the commit), so that the
  // removals need not hold up the next commits.
  enum class RecordRemoval { kNow, kWhenDone };
  static IoResult CommitTogether(std::span<TableCommit* const> commits,
                                 RecordRemoval removal = RecordRemoval::kNow);
  // Removes the record of a commit made with kWhenDone.
  IoResult RemoveRecord();

  // After the commit: the descriptor of the i-th new file, now the original's
  // (renamed into place, still locked), for the caller to keep; -1 where the
  // contents were written over the original, whose own descriptor stays right.
  int TakeFd(size_t i);

  // Removes the new files now (the destructor does the same).
  void Abandon();

  size_t size() const { return files_.size(); }
  // Whether `path` is one of this commit's new files; only with
  // CommitNamesLock held (RemoveLeftovers).
  bool Holds(const std::string& path) const;
  bool committed() const { return committed_; }

 private:
  friend class CommitBatch;
  struct NewFile {
    std::string path;    // where the new contents are
    std::string target;  // the original they replace
    std::string reached_as;  // the name in the table's folder that reaches the target
    int fd = -1;
    bool in_keep = false;  // in the keep folder, not beside the target
    std::string old_path;  // written over: the copy of the old contents
    int old_fd = -1;
    int original_fd = -1;  // the original's, the caller's: parked on Windows while the name moves
  };
  friend void DiscardUncommitted();
  // Abandon with CommitNamesLock held: the names to remove.
  std::vector<std::string> AbandonLocked();
  // Writes the record under a new name of ours in the table's folder, or in
  // the keep folder with the old contents' copies (not yet synced).
  IoResult PrepareRecord(int& fd, std::string& tmp);
  IoResult PrepareInPlace(int& fd, std::string& tmp);

  std::string table_;
  std::string tag_;
  std::vector<NewFile> files_;
  bool in_place_ = false;  // written over the originals, copies in keep_
  std::string keep_;
  bool committed_ = false;
  std::string done_record_;  // a record of a commit made, not yet removed
};

}  // namespace kv::base

// The batch and recovery come with the commit.
#include "platform/base/table_commit_batch.h"
#include "platform/base/table_commit_recovery.h"
