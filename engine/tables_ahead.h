// The conversion job's tables worked on ahead of their turn and committed
// behind it.
//
// Most of a table's time goes into work that needs no window (DoTableWork)
// and into waits for the disk. The job offers the rows to come; a few threads
// do their work in row order, each table at most once at a time, and the
// commits then run behind it, in row order, in batches that share their
// waits for the disk, while the job goes on. The job itself still shows every table's
// steps in its turn, in order, and commits nothing before that turn: a close
// of the window drops the work done ahead, and a table after the one in hand
// is never changed.
//
// Tables that share a file (the same table under two names, an index file
// two tables find) are never worked on at once: a row waits until every
// earlier row with one of its files is committed. Large tables, and the
// tables the job skips, are left to the job (done "in hand", after Drain).
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/table_work.h"

namespace kv {

class TablesAhead {
 public:
  // `in_flight`: the works handed to Commit and not yet closed, at most. Each
  // holds its table's files open, so a disk slower than the work must not
  // let them pile up.
  static constexpr int kInFlight = 48;
  TablesAhead(const TablePlan& plan, cp::CodePage target, const xb::dbf::ByteMap& map, unsigned workers,
              int in_flight = kInFlight);
  // Stop().
  ~TablesAhead();
  TablesAhead(const TablesAhead&) = delete;
  TablesAhead& operator=(const TablesAhead&) = delete;

  const TablePlan& plan() const { return plan_; }
  // Stop ran (only the job's thread calls it).
  bool stopped() const { return stop_; }

  // Row `row` (rows in rising order) names the table at `path`; `in_hand`:
  // the job does it itself whatever it is.
  void Offer(int row, const std::string& path, bool in_hand);
  int last_offered() const { return last_offered_; }

  // The work done for `row`, waited for; nothing when the row is the job's
  // to do itself (then Drain first, Release after) or was not offered with
  // this path (then Stop: the rows ahead may have been planned on it).
  struct Taken {
    std::optional<TableWork> work;
    bool mismatch = false;
  };
  Taken Take(int row, const std::string& path);

  // Commits `work` when `commit` is set, then closes it, after every commit
  // handed before; its files are free for later rows once closed. A failure
  // stops every later commit and is thrown by the next ThrowFailure or Drain.
  // Waits while the works in flight are at their bound.
  void Commit(int row, TableWork work, bool commit);
  // Waits for every commit handed so far, and for its work to be closed (the
  // files are free again), then ThrowFailure.
  void Drain();
  void ThrowFailure();
  // A row the job did itself is done: its files are free.
  void Release(int row);

  // Drops the work not yet taken, finishes the commits handed over (a
  // failure is kept for ThrowFailure), ends the threads. Idempotent.
  void Stop();

 private:
  struct Entry {
    int row = 0;
    std::string path;
    bool in_hand = false;
    bool ready = false;
    std::optional<IndexFiles> indexes;  // found for the claim, used by the work
    std::vector<std::string> files;     // what the row claims, real paths
    std::optional<TableWork> work;
  };
  struct Handed {
    int row;
    TableWork work;
    bool commit;
  };

  void Work();
  void PrepareCommits();
  void FinishCommits();
  void CloseDone();
  bool Conflicts(const Entry& e) const;
  void Unclaim(int row, const std::vector<std::string>& files);
  // Release with the lock held.
  void Release(int row, std::unique_lock<std::mutex>& held);

  const TablePlan plan_;
  const int max_in_flight_;
  const cp::CodePage target_;
  const xb::dbf::ByteMap& map_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // Stop ran: the workers end
  std::map<int, Entry> entries_;
  std::deque<int> to_work_;  // offered rows no worker has taken yet
  std::map<std::string, std::set<int>> claims_;
  std::map<int, std::vector<std::string>> claimed_by_;
  int last_offered_ = 0;

  // Commits go through two threads: one batch is made durable (its new files
  // and records synced) while the one before it is put in place, and each
  // folder sync of the second serves the renames of one batch and the
  // records of the next.
  struct Prepared {
    std::deque<Handed> batch;
    std::unique_ptr<base::CommitBatch> commits;  // none when dropped
  };
  std::deque<Handed> handed_;
  bool preparing_ = false;
  bool commits_end_ = false;
  std::deque<Prepared> prepared_;
  // Its records on disk, its new files still to put in place.
  std::optional<Prepared> placed_;
  bool finishing_ = false;
  bool finishes_end_ = false;
  bool finish_failed_ = false;  // every later batch is dropped
  std::exception_ptr failure_;

  // Works committed or dropped, to close: the last close of a replaced file
  // gives its space back, which takes a while on some disks.
  std::deque<std::pair<int, TableWork>> done_;
  int closing_ = 0;    // works being closed
  int in_flight_ = 0;  // works handed to Commit, not yet closed
  bool closes_end_ = false;

  std::vector<std::thread> workers_;
  std::thread preparer_;
  std::thread finisher_;
  std::vector<std::thread> closers_;
};

}  // namespace kv
