// The conversion job's tables worked on ahead of their turn.
//
// Most of a table's time goes into work that needs no window (DoTableWork).
// The job offers the rows to come; a few threads do their work in row order,
// and the job takes each one in its turn and hands it to the Committer, which
// alone puts works on disk. A close of the window drops the work done ahead.
//
// Tables that share a file (the same table under two names, by a link, a hard
// link or a second mount; an index file two tables find) are never worked on
// at once: a row waits until every earlier row with one of its files is
// closed. Large tables, and the tables the job skips, are left to the job
// (done "in hand"). Each work ahead holds descriptors from the job's budget
// until it is closed.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/table_work.h"
#include "platform/base/open_files.h"

namespace kv {

// What a row's work may touch: the table, its memo file (of either kind, as
// the open would find it) and the index files `found` for it, each by its
// real path and, where it exists, by its device and inode.
struct RowFiles {
  std::vector<std::string> keys;  // sorted, unique
  int existing = 0;               // how many of the files exist
};
RowFiles FilesOf(const std::string& path, const std::optional<IndexFiles>& found);
// The descriptors a work on `files` may hold at once: each original and its
// new file, and a few for the scratch of its rebuilds.
int DescriptorsFor(const RowFiles& files);

class TablesAhead {
 public:
  TablesAhead(const TablePlan& plan, cp::CodePage target, const xb::dbf::ByteMap& map, unsigned workers,
              base::DescriptorBudget& budget);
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

  // The work done for `row`, waited for, with the descriptors it holds;
  // nothing when the row is the job's to do itself, or was not offered with
  // this path (`mismatch`: then Stop, the rows ahead may have been planned on
  // it).
  struct Taken {
    std::optional<TableWork> work;
    int descriptors = 0;
    bool mismatch = false;
  };
  Taken Take(int row, const std::string& path);

  // The row's work is closed: its files are free for later rows. Any thread.
  void Release(int row);

  // Drops the work not yet taken (its descriptors go back), ends the threads.
  // Idempotent.
  void Stop();

 private:
  struct Entry {
    int row = 0;
    std::string path;
    bool in_hand = false;
    bool ready = false;
    std::vector<std::string> keys;  // what the row claims
    int descriptors = 0;            // taken from the budget
    std::optional<TableWork> work;
  };

  void Work();
  // Work, its failures handed to the job: the rows not yet worked on are
  // left to it.
  void Guarded();
  bool Conflicts(const Entry& e) const;
  void Unclaim(int row);

  const TablePlan plan_;
  const cp::CodePage target_;
  const xb::dbf::ByteMap& map_;
  base::DescriptorBudget& budget_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool broken_ = false;  // a worker ended by a failure
  std::map<int, Entry> entries_;
  std::deque<int> to_work_;      // offered rows no worker has taken yet
  std::deque<int> claim_order_;  // offered rows not yet claimed, in row order
  std::map<std::string, std::set<int>> claims_;
  std::map<int, std::vector<std::string>> claimed_by_;
  int taking_ = 0;  // the row the job waits for
  int last_offered_ = 0;

  std::vector<std::thread> workers_;
};

}  // namespace kv
