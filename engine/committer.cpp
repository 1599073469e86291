/*
 * Commits the works handed to it in row order, on threads behind the job. Hand queues each row. A
 * preparer thread gathers the queued rows into batches and builds their CommitBatch. A finisher
 * thread finishes each batch, marks its rows as on disk and passes them on to the closer threads,
 * or closes them itself when closers are off; closing frees their files and descriptors. One mutex
 * and condition variable guard every queue and counter, and the lowest failing row and its
 * exception are kept for Publish, which runs on the job's thread.
 */
#include "engine/committer.h"

#include <algorithm>

#include "platform/xbase/dbf/dbf_errors.h"

namespace kv {

namespace {

constexpr int kClosers = 3;

}  // namespace

Committer::Committer(const PipelineStages& stages, base::DescriptorBudget& budget,
                     std::function<void(int)> released)
    : stages_(stages), budget_(budget), released_(std::move(released)) {
  StartThreads();
}

Committer::~Committer() { Stop(); }

void Committer::StartThreads() {
  try {
    preparer_ = std::thread([this] { Guarded([this] { PrepareBatches(); }); });
    finisher_ = std::thread([this] { Guarded([this] { FinishBatches(); }); });
    // Each close waits on the disk for a while: several at once.
    if (stages_.closers) {
      for (int i = 0; i < kClosers; ++i) closers_.emplace_back([this] { Guarded([this] { CloseWorks(); }); });
    }
  } catch (...) {
    // Stop joins whatever threads did start and closes what they held; otherwise the joinable
    // std::thread members would terminate the program as the throwing constructor destroys them.
    Stop();
    throw;
  }
}

void Committer::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    // What the threads did not finish fails at the first row not on disk;
    // the job throws it in that row's place.
    std::lock_guard<std::mutex> lock(mu_);
    FailAt(durable_upto_ + 1, std::current_exception());
    broken_ = true;
    cv_.notify_all();
  }
}

void Committer::Hand(int row, const std::string& path, std::optional<TableWork> work, bool commit, int descriptors,
                     std::function<void()> show) {
  to_show_.push_back({row, path, std::move(show)});
  Handed h{row, std::move(work), commit, descriptors};
  {
    std::lock_guard<std::mutex> lock(mu_);
    paths_[row] = path;
    // Rows before the failing one still go through the pipeline; later rows, or any row once a
    // thread has died, are closed at once and never committed.
    if (!broken_ && (failed_row_ == 0 || row < failed_row_)) {
      handed_.push_back(std::move(h));
      cv_.notify_all();
      return;
    }
  }
  // After a failure: never committed, only closed.
  Close(h);
}

void Committer::FailAt(int row, std::exception_ptr e) {
  // Only the lowest failing row is kept: after a failure at row 3, one at row 5 is ignored and one
  // at row 2 replaces it.
  if (failed_row_ != 0 && failed_row_ <= row) return;
  failed_row_ = row;
  failure_ = std::move(e);
}

void Committer::Failed(const base::IoResult& r, const base::TableCommit* failed,
                       std::initializer_list<const Batch*> batches) {
  int row = 0;
  int first = 0;
  for (const Batch* b : batches) {
    if (b == nullptr) continue;
    for (const Handed& h : b->rows) {
      if (first == 0) first = h.row;
      if (row == 0 && failed != nullptr && h.work && h.work->commit.get() == failed) row = h.row;
    }
  }
  // When the failed commit belongs to none of these rows, the batch's first row takes the blame.
  if (row == 0) row = first;
  if (row == 0) return;
  // The error names the table, as its own commit would have.
  FailAt(row, std::make_exception_ptr(xb::dbf::MakeError(xb::dbf::Fault::kWrite, paths_[row], r.err)));
}

void Committer::Durable(const Batch& b) {
  for (const Handed& h : b.rows) {
    // Rows from the failing one on never count as on disk, so Publish can never show them.
    if (failed_row_ != 0 && h.row >= failed_row_) break;
    durable_upto_ = std::max(durable_upto_, h.row);
  }
  cv_.notify_all();
}

void Committer::ToClose(Batch& b) {
  for (Handed& h : b.rows) done_.push_back(std::move(h));
  b.rows.clear();
  cv_.notify_all();
}

void Committer::Close(Handed& h) {
  // The last close of a replaced file gives its space back, which takes a
  // while on some disks.
  h.work.reset();
  // Descriptors go back only after the work's files are closed, so a table waiting in the budget
  // finds them really free; zeroing them keeps a repeated Close from returning them twice.
  budget_.Give(h.descriptors);
  h.descriptors = 0;
  if (released_) released_(h.row);
}

void Committer::PrepareBatches() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return end_prepare_ || !handed_.empty(); });
    if (handed_.empty()) return;
    Batch b;
    if (stages_.batching) {
      // Whatever came meanwhile goes in one batch, the waits for the disk shared.
      b.rows.swap(handed_);
    } else {
      b.rows.push_back(std::move(handed_.front()));
      handed_.pop_front();
    }
    preparing_ = true;
    // A batch whose first row is at or past the failing row gets no CommitBatch and only travels
    // on to be closed.
    const bool go = failed_row_ == 0 || b.rows.front().row < failed_row_;
    // The CommitBatch is built without the lock, so Hand and the other threads go on meanwhile;
    // preparing_ keeps Drain from taking the empty queues for a finished pipeline.
    lock.unlock();
    std::exception_ptr thrown;
    try {
      if (go) {
        std::vector<base::TableCommit*> commits;
        for (Handed& h : b.rows) {
          if (h.commit && h.work && h.work->commit && h.work->commit->size() > 0) {
            commits.push_back(h.work->commit.get());
          }
        }
        if (!commits.empty()) b.commits = std::make_unique<base::CommitBatch>(commits);
      }
    } catch (...) {
      thrown = std::current_exception();
      b.commits.reset();
    }
    lock.lock();
    if (thrown) {
      FailAt(b.rows.front().row, thrown);
    } else if (b.commits && !b.commits->failure().ok()) {
      Failed(b.commits->failure(), b.commits->failed(), {&b});
    }
    prepared_.push_back(std::move(b));
    preparing_ = false;
    cv_.notify_all();
  }
}

void Committer::FinishBatches() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return end_finish_ || !prepared_.empty(); });
    if (prepared_.empty()) break;
    Batch b = std::move(prepared_.front());
    prepared_.pop_front();
    finishing_ = true;
    // A batch that begins after the failing row is never committed.
    const bool drop = failed_row_ != 0 && b.rows.front().row > failed_row_;
    lock.unlock();
    base::IoResult failure;
    const base::TableCommit* failed = nullptr;
    std::exception_ptr thrown;
    try {
      if (b.commits && drop) {
        b.commits->Drop();
      } else if (b.commits) {
        // The records go with the works, on the closers' threads.
        failure = b.commits->Finish(base::TableCommit::RecordRemoval::kWhenDone);
        failed = b.commits->failed();
      }
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    if (thrown) {
      FailAt(b.rows.front().row, thrown);
    } else if (!failure.ok()) {
      Failed(failure, failed, {&b});
    }
    if (!drop) Durable(b);
    ToClose(b);
    finishing_ = false;
    cv_.notify_all();
    // Without closer threads, the finisher closes every done work itself before it takes the next
    // batch.
    if (!stages_.closers) {
      while (!done_.empty()) CloseFirstDone(lock);
      cv_.notify_all();
    }
  }
}

void Committer::CloseWorks() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return end_close_ || !done_.empty(); });
    if (done_.empty()) return;
    CloseFirstDone(lock);
    cv_.notify_all();
  }
}

void Committer::CloseFirstDone(std::unique_lock<std::mutex>& lock) {
  Handed h = std::move(done_.front());
  done_.pop_front();
  ++closing_;
  lock.unlock();
  Close(h);
  lock.lock();
  --closing_;
}

void Committer::Publish() {
  int upto = 0;
  int failed = 0;
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mu_);
    upto = durable_upto_;
    failed = failed_row_;
    failure = failure_;
  }
  // Shows rows in order while they are on disk and before the failing row: with durable_upto_ 4
  // and failed_row_ 3, rows 1 and 2 are shown.
  while (!to_show_.empty() && to_show_.front().row <= upto && (failed == 0 || to_show_.front().row < failed)) {
    ToShow s = std::move(to_show_.front());
    to_show_.pop_front();
    if (s.show) s.show();
  }
  // The failure is thrown only once every row before it has been shown; a row ahead of it that is
  // not yet on disk puts the throw off to a later Publish.
  if (failed != 0 && (to_show_.empty() || to_show_.front().row >= failed)) std::rethrow_exception(failure);
}

void Committer::Drain() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] {
      // Waits for every queue to empty and every stage to be idle, or for a dead thread, whose
      // queues may never empty.
      return broken_ || (handed_.empty() && !preparing_ && prepared_.empty() && !finishing_ && done_.empty() &&
                         closing_ == 0);
    });
  }
  Publish();
}

bool Committer::DrainQuietly() {
  try {
    Drain();
    return false;
  } catch (...) {
    return true;
  }
}

int Committer::failed_row() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failed_row_;
}

void Committer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    end_prepare_ = true;
    cv_.notify_all();
  }
  // The stages end in pipeline order: each end flag is set only after the stage before it has been
  // joined, so whatever that stage passed on is still processed.
  if (preparer_.joinable()) preparer_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    end_finish_ = true;
    cv_.notify_all();
  }
  if (finisher_.joinable()) finisher_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    end_close_ = true;
    cv_.notify_all();
  }
  for (std::thread& t : closers_) {
    if (t.joinable()) t.join();
  }
  // What no thread took: the batches of threads that never started.
  std::deque<Handed> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Handed& h : handed_) left.push_back(std::move(h));
    handed_.clear();
    for (Batch& b : prepared_) {
      for (Handed& h : b.rows) left.push_back(std::move(h));
    }
    prepared_.clear();
    for (Handed& h : done_) left.push_back(std::move(h));
    done_.clear();
  }
  // Rows left in the queues are closed once the threads have ended, so their descriptors come back
  // even when a thread never ran or died.
  for (Handed& h : left) Close(h);
}

}  // namespace kv
