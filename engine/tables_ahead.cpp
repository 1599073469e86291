#include "engine/tables_ahead.h"

#include <algorithm>

#include "platform/fs/files.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/dbf/table.h"

namespace kv {

namespace {

// Tables larger than this are the job's own: their rebuilds take threads and
// memory of their own, and several at once would hold too much.
constexpr uint64_t kAheadMaxBytes = 16 << 20;

constexpr int kClosers = 3;

// The files a row's work may touch, as real paths: the table, its memo file
// (of either kind, as the open would find it) and the index files `found`
// for it.
std::vector<std::string> FilesOf(const std::string& path, const std::optional<IndexFiles>& found) {
  std::vector<std::string> files{base::RealPath(path)};
  for (const char* ext : {"DBT", "FPT"}) files.push_back(base::RealPath(xb::dbf::FindMemoFile(path, ext)));
  if (found) {
    for (const std::string& index : PathsOf(*found)) files.push_back(base::RealPath(index));
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

bool TooLarge(const std::string& path) {
  uint64_t size = 0;
  return fs::SizeOf(path, size) && size > kAheadMaxBytes;
}

}  // namespace

TablesAhead::TablesAhead(const TablePlan& plan, cp::CodePage target, const xb::dbf::ByteMap& map, unsigned workers,
                         int in_flight)
    : plan_(plan), max_in_flight_(std::max(in_flight, 1)), target_(target), map_(map) {
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) workers_.emplace_back([this] { Work(); });
  preparer_ = std::thread([this] { PrepareCommits(); });
  finisher_ = std::thread([this] { FinishCommits(); });
  // Each close waits on the disk for a while: several at once.
  for (int i = 0; i < kClosers; ++i) closers_.emplace_back([this] { CloseDone(); });
}

TablesAhead::~TablesAhead() { Stop(); }

void TablesAhead::Offer(int row, const std::string& path, bool in_hand) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_) return;
  Entry& e = entries_[row];
  e.row = row;
  e.path = path;
  e.in_hand = in_hand;
  to_work_.push_back(row);
  last_offered_ = row;
  cv_.notify_all();
}

bool TablesAhead::Conflicts(const Entry& e) const {
  for (const std::string& f : e.files) {
    const auto it = claims_.find(f);
    if (it != claims_.end() && !it->second.empty() && *it->second.begin() < e.row) return true;
  }
  return false;
}

void TablesAhead::Unclaim(int row, const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    const auto it = claims_.find(f);
    if (it == claims_.end()) continue;
    it->second.erase(row);
    if (it->second.empty()) claims_.erase(it);
  }
}

void TablesAhead::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return stop_ || !to_work_.empty(); });
    if (stop_) return;
    const int row = to_work_.front();
    to_work_.pop_front();
    Entry& e = entries_[row];
    // Claimed in row order (under the lock), so that a later row always sees
    // the claims of the earlier ones.
    if (plan_.reindex) e.indexes = IndexFilesOf(e.path);
    e.files = FilesOf(e.path, e.indexes);
    for (const std::string& f : e.files) claims_[f].insert(row);
    claimed_by_[row] = e.files;
    if (e.in_hand || TooLarge(e.path)) {
      e.in_hand = true;
      e.ready = true;
      cv_.notify_all();
      continue;
    }
    cv_.wait(lock, [&] { return stop_ || !Conflicts(e); });
    if (stop_) return;
    const std::string path = e.path;
    const std::optional<IndexFiles> indexes = e.indexes;
    lock.unlock();
    std::optional<TableWork> work = DoTableWork(path, plan_, target_, map_, &indexes);
    lock.lock();
    if (stop_) {
      // Dropped: the new files go with it, outside the lock.
      lock.unlock();
      work.reset();
      return;
    }
    Entry& done = entries_[row];
    done.work = std::move(work);
    done.ready = true;
    cv_.notify_all();
  }
}

TablesAhead::Taken TablesAhead::Take(int row, const std::string& path) {
  Taken taken;
  std::optional<TableWork> dropped;
  {
    std::unique_lock<std::mutex> lock(mu_);
    const auto it = entries_.find(row);
    if (it == entries_.end()) {
      taken.mismatch = true;
      return taken;
    }
    cv_.wait(lock, [&] { return stop_ || it->second.ready; });
    if (!it->second.ready) {
      taken.mismatch = true;
      return taken;
    }
    if (it->second.path != path) {
      taken.mismatch = true;
      dropped = std::move(it->second.work);
    } else if (!it->second.in_hand) {
      taken.work = std::move(it->second.work);
    }
    entries_.erase(it);
  }
  return taken;
}

void TablesAhead::Commit(int row, TableWork work, bool commit) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return in_flight_ < max_in_flight_; });
  ++in_flight_;
  handed_.push_back({row, std::move(work), commit});
  cv_.notify_all();
}

void TablesAhead::PrepareCommits() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return commits_end_ || !handed_.empty(); });
    if (handed_.empty()) return;
    // Whatever came meanwhile goes in one batch, the waits for the disk shared.
    Prepared p;
    p.batch.swap(handed_);
    preparing_ = true;
    const bool go = !failure_;
    lock.unlock();
    std::exception_ptr failed;
    if (go) {
      std::vector<base::TableCommit*> commits;
      for (Handed& h : p.batch) {
        if (h.commit) commits.push_back(h.work.commit.get());
      }
      p.commits = std::make_unique<base::CommitBatch>(commits);
      if (const base::IoResult& r = p.commits->failure(); !r.ok()) {
        failed = std::make_exception_ptr(xb::dbf::MakeError(xb::dbf::Fault::kWrite, r.path, r.err));
      }
    }
    lock.lock();
    // A failure stops every later batch; this one's earlier commits go on.
    if (failed && !failure_) failure_ = failed;
    prepared_.push_back(std::move(p));
    preparing_ = false;
    cv_.notify_all();
  }
}

void TablesAhead::FinishCommits() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    // A batch with its records on disk waits for the next one being made
    // durable, so that one folder sync serves its renames and that batch's
    // records.
    cv_.wait(lock, [&] {
      return finishes_end_ || !prepared_.empty() || (placed_ && !preparing_ && handed_.empty());
    });
    if (prepared_.empty() && !placed_) return;
    std::optional<Prepared> next;
    if (!prepared_.empty()) {
      next.emplace(std::move(prepared_.front()));
      prepared_.pop_front();
    }
    finishing_ = true;
    const bool drop = finish_failed_;
    lock.unlock();
    base::CommitBatch* placing = placed_ ? placed_->commits.get() : nullptr;
    base::CommitBatch* starting = next ? next->commits.get() : nullptr;
    if (drop && starting != nullptr) {
      starting->Drop();
      starting = nullptr;
    }
    base::CommitBatch::Step step;
    if (placing != nullptr || starting != nullptr) {
      // The records go with the works, on the closers' threads.
      step = base::CommitBatch::FinishAndPlace(placing, starting, base::TableCommit::RecordRemoval::kWhenDone);
    }
    lock.lock();
    if (const base::IoResult& r = step.failure; !r.ok()) {
      finish_failed_ = true;
      if (!failure_) failure_ = std::make_exception_ptr(xb::dbf::MakeError(xb::dbf::Fault::kWrite, r.path, r.err));
    }
    // The old files close on threads of their own; work not committed is
    // dropped there. The rows' files are free once closed: the new ones stay
    // locked until then.
    if (placed_) {
      for (Handed& h : placed_->batch) done_.push_back({h.row, std::move(h.work)});
      placed_.reset();
    }
    if (next) {
      if (step.next_placed) {
        placed_ = std::move(next);
      } else {
        for (Handed& h : next->batch) done_.push_back({h.row, std::move(h.work)});
      }
    }
    finishing_ = false;
    cv_.notify_all();
  }
}

void TablesAhead::CloseDone() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return closes_end_ || !done_.empty(); });
    if (done_.empty()) return;
    auto [row, work] = std::move(done_.front());
    done_.pop_front();
    ++closing_;
    lock.unlock();
    work = TableWork{};
    lock.lock();
    --closing_;
    --in_flight_;
    Release(row, lock);
    cv_.notify_all();
  }
}

void TablesAhead::Drain() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] {
      return handed_.empty() && !preparing_ && prepared_.empty() && !finishing_ && !placed_ && done_.empty() &&
             closing_ == 0;
    });
  }
  ThrowFailure();
}

void TablesAhead::ThrowFailure() {
  std::exception_ptr f;
  {
    std::lock_guard<std::mutex> lock(mu_);
    f = failure_;
  }
  if (f) std::rethrow_exception(f);
}

void TablesAhead::Release(int row) {
  std::unique_lock<std::mutex> lock(mu_);
  Release(row, lock);
}

void TablesAhead::Release(int row, std::unique_lock<std::mutex>&) {
  const auto it = claimed_by_.find(row);
  if (it != claimed_by_.end()) {
    Unclaim(row, it->second);
    claimed_by_.erase(it);
  }
  cv_.notify_all();
}

void TablesAhead::Stop() {
  std::map<int, Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_) return;
    stop_ = true;
    cv_.notify_all();
  }
  for (std::thread& t : workers_) t.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropped.swap(entries_);
    to_work_.clear();
    commits_end_ = true;
    cv_.notify_all();
  }
  preparer_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    finishes_end_ = true;
    cv_.notify_all();
  }
  finisher_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    closes_end_ = true;
    cv_.notify_all();
  }
  for (std::thread& t : closers_) t.join();
  dropped.clear();
}

}  // namespace kv
