// One table's rewrite, committed whole or not at all.
//
// The new contents of the table, its memo file and its index files go into
// new files beside the originals. The commit makes each durable, writes a
// small record of the renames still to do (durable, with its folder), makes
// the renames and removes the record. Whoever opens the table next, holding
// its lock, first completes a record found for it (RecoverTable), so an
// interrupted commit always ends with the whole new set; new files of ours
// without a record are what an unfinished rewrite left, and are removed.
//
// Our files carry the table's tag, ".kvTMP" and 16 hex digits of a hash of the
// table's real path: hidden, with "TMP" in the name, ending neither in ".DBF"
// nor in ".NTX", so no folder search takes one for a table or an index, and
// short whatever the table's name. Nothing but names with the tag is ever
// removed, and a rename replaces only the original it was made for.
//
// Originals reached through links: the caller passes real paths (RealPath),
// so the target is replaced in its own folder and the link stays a link.
//
// Where the folder refuses a new file while the original is writable, or the
// new file cannot be given the original's owner and group, the new contents
// go to the temporary folder instead and the commit writes them over the
// original, which keeps its owner, group and mode. The record then lists the
// copies still to make and, beside the table or in the temporary folder, is
// completed the same way after an interruption.
#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kv::base {

// The real path of an existing file: every link resolved; `path` itself when
// that fails.
std::string RealPath(const std::string& path);

// The tag of the table at `table_real`.
std::string OwnTag(const std::string& table_real);

// The folder for new contents that cannot be made beside their originals:
// TMPDIR, else /var/tmp (kept over a restart), else /tmp.
std::string TempFolder();

// A failure: the errno and the file it concerns. Empty: success.
struct IoResult {
  int err = 0;
  std::string path;
  bool ok() const { return err == 0; }
};

class CommitBatch;

class TableCommit {
 public:
  // `table_real`: the table's real path; its tag names every file below.
  explicit TableCommit(std::string table_real);
  // Unless committed: every new file closed and removed.
  ~TableCommit();
  TableCommit(const TableCommit&) = delete;
  TableCommit& operator=(const TableCommit&) = delete;

  // A new, empty file to take the place of `target` (a real path) at the
  // commit, with the owner, group and mode of the original open at `like`;
  // locked (LockExclusive) from the start. Sets `fd`, owned by the commit.
  IoResult Add(const std::string& target, int like, int& fd);

  // Syncs every new file, then records, renames (or copies over) and removes
  // the record. A failure before the record is in place leaves every original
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
  // Removes the record of a commit made with kWhenDone, and the copies it
  // wrote over their originals.
  IoResult RemoveRecord();

  // After the commit: the descriptor of the i-th new file, now the original's
  // (renamed into place, still locked), for the caller to keep; -1 where the
  // contents were copied over the original, whose own descriptor stays right.
  int TakeFd(size_t i);

  // Removes the new files now (the destructor does the same).
  void Abandon();

  size_t size() const { return files_.size(); }
  // Whether `path` is one of this commit's new files; only with the lock of
  // the open commits held (RemoveLeftovers).
  bool Holds(const std::string& path) const;
  bool committed() const { return committed_; }

 private:
  friend class CommitBatch;
  struct NewFile {
    std::string path;    // where the new contents are
    std::string target;  // the original they replace
    int fd = -1;
    bool copy_over = false;  // in the temporary folder, written over the original
  };
  friend void DiscardUncommitted();
  // Abandon with the lock of the open commits held: the names to remove.
  std::vector<std::string> AbandonLocked();
  // Writes the record under a new name of ours in `folder` (not yet synced).
  IoResult PrepareRecord(const std::string& folder, int& fd, std::string& tmp);

  std::string table_;
  std::string tag_;
  std::vector<NewFile> files_;
  bool committed_ = false;
  std::string done_record_;  // a record of a commit made, not yet removed
};

// TableCommit::CommitTogether in its two steps, so that one batch can be
// made durable while the one before it is still being put in place.
class CommitBatch {
 public:
  // Checks every commit's new files and writes its record under a new name of
  // ours; syncs them all, the waits overlapping. A failure drops the commit it
  // met and every later one; nothing of any original has changed yet.
  explicit CommitBatch(std::span<TableCommit* const> commits);
  // Drop, unless finished.
  ~CommitBatch();
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  // The first failure met so far.
  const IoResult& failure() const { return failure_; }
  // The commit that failure concerns (for a folder sync that served several,
  // the earliest of them).
  const TableCommit* failed() const { return failed_; }
  // Puts the records in place, then the new files, as Commit does; the first
  // failure of either step.
  IoResult Finish(TableCommit::RecordRemoval removal);

  // Finish for a stream of batches, in steps that each sync the folders once:
  // the new files of `placed` (whose records a step before put in place and
  // synced) go in place, then, unless that failed, the records of `next`
  // (made durable by its constructor), and one sync of every folder either
  // touched follows. Either may be null. `placed` is then committed, and
  // `next` has its records on disk where `next_placed` says so: a later step
  // must then take it as `placed`. A failure (the first met) leaves what has
  // a record on disk to the next open, and drops `next` where its records
  // were not yet placed.
  struct Step {
    IoResult failure;
    const TableCommit* failed = nullptr;  // the commit the failure concerns
    bool next_placed = false;
  };
  static Step FinishAndPlace(CommitBatch* placed, CommitBatch* next, TableCommit::RecordRemoval removal);
  // Drops every commit that is left: the originals stay as they were.
  void Drop();

 private:
  struct Pending {
    TableCommit* c = nullptr;
    std::string folder;  // where its record goes
    int record_fd = -1;
    std::string tmp;     // the record under a new name of ours
    std::string record;  // and under its own
  };
  void DropFrom(size_t from);
  // Takes back the commits from `from` on whose records are placed and whose
  // files are not: records removed (their folders into `folders`), new files
  // removed.
  void UndoFrom(size_t from, std::set<std::string>& folders);
  // Finish in its steps: the records in place (their folders to sync go into
  // `folders`; returns the first failure of the batch so far), the new files
  // in place (likewise; returns its own), and the commits made.
  IoResult PlaceRecords(std::set<std::string>& folders);
  IoResult PlaceFiles(std::set<std::string>& folders);
  IoResult Done(TableCommit::RecordRemoval removal);

  std::vector<Pending> live_;
  IoResult failure_;
  const TableCommit* failed_ = nullptr;
  bool finished_ = false;
};

// Before a table is worked on, its lock held: completes the commit record
// found for the table at `table_real` (beside it, then in the temporary
// folder) and removes every other file with its tag in its folder, in the
// temporary folder and in `other_folders` (the real folders of its memo and
// index files, when links lead elsewhere). Sets `changed` when a record was
// completed, which may have replaced the table file itself.
IoResult RecoverTable(const std::string& table_real, const std::vector<std::string>& other_folders,
                      bool& changed);

// Removes every file with `tag` in `folder`, but for records (RecoverTable
// does those) and the new files of this process's commits not yet made.
void RemoveLeftovers(const std::string& folder, const std::string& tag);

// For an end of the process in the middle of a rewrite: removes the new files
// of every commit not yet made.
void DiscardUncommitted();

}  // namespace kv::base
