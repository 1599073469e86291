// The conversion job's one path to the disk: every row's work, whoever did
// it, is handed here in row order and committed behind the job, and what the
// row shows (its "OK", its log lines, its error-log entries) is shown on the
// job's thread once the commit is on disk. See engine/pipeline_states.txt for
// who holds a table's work at each step.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/table_work.h"
#include "platform/base/open_files.h"

namespace kv {

// Which parts of the pipeline behind the window run (all, but for the
// measurements that show what each one is worth).
struct PipelineStages {
  bool ahead = true;      // tables worked on ahead of their turn
  bool batching = true;   // the commits handed meanwhile share their waits for the disk
  bool closers = true;    // old files closed on threads of their own
};

// The order rule: a row is committed only after every row before it, shown
// only once it and every row before it are on disk, and once a row fails
// nothing after it is committed or shown; the failure is thrown in that
// row's place, as if the rows had been done one after the other.
class Committer {
 public:
  // `released`: a row's work is closed (its files are free); called on the
  // committer's threads. `budget`: where each row's descriptors go back.
  Committer(const PipelineStages& stages, base::DescriptorBudget& budget, std::function<void(int)> released);
  // Stop().
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  // Row `row` (rising from call to call) with the table at `path` is done
  // in its turn: `work` (none for a row with nothing to commit) is committed
  // when `commit` is set, else only closed; then `descriptors` go back to the
  // budget. `show` runs on the job's thread in Publish, once the row is on
  // disk.
  void Hand(int row, const std::string& path, std::optional<TableWork> work, bool commit, int descriptors,
            std::function<void()> show);

  // The one check: shows every row on disk so far, in row order, and throws
  // the failure of the first row that failed once its place comes. Only the
  // job's thread calls it.
  void Publish();
  // Waits until every row handed is on disk or failed, then Publish.
  void Drain();
  // Drain without the throw: whether a row failed (the job's end reports it).
  bool DrainQuietly();

  // The row whose failure ends the job; 0 while none.
  int failed_row() const;

  // Finishes what was handed (a failure is kept for Publish) and ends the
  // threads. Idempotent; never throws.
  void Stop();

 private:
  struct Handed {
    int row = 0;
    std::optional<TableWork> work;
    bool commit = false;
    int descriptors = 0;
  };
  struct Batch {
    std::deque<Handed> rows;
    std::unique_ptr<base::CommitBatch> commits;  // none when dropped or with nothing to commit
  };
  struct ToShow {
    int row;
    std::string path;
    std::function<void()> show;
  };

  void PrepareBatches();
  void FinishBatches();
  void CloseWorks();
  // Closes the oldest work done, the lock let go meanwhile (held on entry and return).
  void CloseFirstDone(std::unique_lock<std::mutex>& lock);
  // With mu_ held: the rows of `b` are on disk.
  void Durable(const Batch& b);
  // With mu_ held: the step that handled `batches` failed at `failed` (or, when
  // that is none of theirs, at their first row).
  void Failed(const base::IoResult& r, const base::TableCommit* failed, std::initializer_list<const Batch*> batches);
  void FailAt(int row, std::exception_ptr e);
  // With mu_ held: the works of `b` to be closed.
  void ToClose(Batch& b);
  void Close(Handed& h);
  void StartThreads();
  // A thread's body: what it throws fails the job at the first row not on
  // disk, and the committer takes nothing more.
  void Guarded(const std::function<void()>& body);

  const PipelineStages stages_;
  base::DescriptorBudget& budget_;
  const std::function<void(int)> released_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ToShow> to_show_;  // the job's thread only
  std::map<int, std::string> paths_;
  std::deque<Handed> handed_;
  std::deque<Batch> prepared_;
  bool preparing_ = false;
  bool finishing_ = false;
  int closing_ = 0;
  std::deque<Handed> done_;
  int durable_upto_ = 0;   // every row up to this one is on disk
  int failed_row_ = 0;
  std::exception_ptr failure_;
  bool end_prepare_ = false;
  bool end_finish_ = false;
  bool end_close_ = false;
  bool stopped_ = false;
  bool broken_ = false;  // a thread ended by a failure

  std::thread preparer_;
  std::thread finisher_;
  std::vector<std::thread> closers_;
};

}  // namespace kv
