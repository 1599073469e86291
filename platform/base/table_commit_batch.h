// Several tables' commits made together, in two steps, so that one batch can
// be made durable while the one before it is still being put in place.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/base/table_commit.h"

namespace kv::base {

// Syncs every folder of `folders` at once, each waiting for the disk; the
// first failure.
IoResult SyncFoldersAtOnce(const std::set<std::string>& folders);

// TableCommit::CommitTogether in its two steps.
class CommitBatch {
 public:
  // Checks every commit's new files and writes its record under a new name of
  // ours; syncs them all, and the folders that hold their names, the waits
  // overlapping. A failure drops the commit it met and every later one;
  // nothing of any original has changed yet.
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

}  // namespace kv::base
