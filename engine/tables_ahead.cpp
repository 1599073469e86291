#include "engine/tables_ahead.h"

#include <algorithm>

#include "platform/base/file_id.h"
#include "platform/base/table_commit.h"
#include "platform/xbase/dbf/table.h"

namespace kv {

namespace {

// Tables larger than this are the job's own: their rebuilds take threads and
// memory of their own, and several at once would hold too much.
constexpr int64_t kAheadMaxBytes = 16 << 20;

}  // namespace

RowFiles FilesOf(const std::string& path, const std::optional<IndexFiles>& found) {
  std::vector<std::string> paths{path};
  for (const char* ext : {"DBT", "FPT"}) paths.push_back(xb::dbf::FindMemoFile(path, ext));
  if (found) {
    for (const std::string& index : PathsOf(*found)) paths.push_back(index);
  }
  RowFiles out;
  for (const std::string& p : paths) {
    out.keys.push_back("path " + base::RealPath(p));
    if (std::string id = base::FileIdentity(p); !id.empty()) {
      out.keys.push_back("file " + id);
      ++out.existing;
    }
  }
  std::sort(out.keys.begin(), out.keys.end());
  out.keys.erase(std::unique(out.keys.begin(), out.keys.end()), out.keys.end());
  return out;
}

int DescriptorsFor(const RowFiles& files) { return 2 * files.existing + 4; }

TablesAhead::TablesAhead(const TablePlan& plan, cp::CodePage target, const xb::dbf::ByteMap& map, unsigned workers,
                         base::DescriptorBudget& budget)
    : plan_(plan), target_(target), map_(map), budget_(budget) {
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Guarded(); });
  } catch (...) {
    // Fewer threads than asked, or none: the job does the rest in hand.
    if (workers_.empty()) stop_ = true;
  }
  if (workers_.empty()) stop_ = true;
}

TablesAhead::~TablesAhead() { Stop(); }

void TablesAhead::Offer(int row, const std::string& path, bool in_hand) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_) return;
  Entry& e = entries_[row];
  e.row = row;
  e.path = path;
  e.in_hand = in_hand;
  last_offered_ = row;
  if (broken_) {
    // No worker left: the job's own.
    e.in_hand = true;
    e.ready = true;
    return;
  }
  to_work_.push_back(row);
  claim_order_.push_back(row);
  cv_.notify_all();
}

bool TablesAhead::Conflicts(const Entry& e) const {
  for (const std::string& f : e.keys) {
    const auto it = claims_.find(f);
    if (it != claims_.end() && !it->second.empty() && *it->second.begin() < e.row) return true;
  }
  return false;
}

void TablesAhead::Unclaim(int row) {
  const auto by = claimed_by_.find(row);
  if (by == claimed_by_.end()) return;
  for (const std::string& f : by->second) {
    const auto it = claims_.find(f);
    if (it == claims_.end()) continue;
    it->second.erase(row);
    if (it->second.empty()) claims_.erase(it);
  }
  claimed_by_.erase(by);
}

void TablesAhead::Guarded() {
  try {
    Work();
  } catch (...) {
    // The work ahead ends; the job does the rest in hand. What this worker
    // had taken goes back when the rows are dropped.
    std::lock_guard<std::mutex> lock(mu_);
    broken_ = true;
    for (auto& [row, e] : entries_) {
      if (!e.ready) {
        e.in_hand = true;
        e.ready = true;
      }
    }
    cv_.notify_all();
  }
}

void TablesAhead::Work() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return stop_ || broken_ || !to_work_.empty(); });
    if (stop_ || broken_) return;
    const int row = to_work_.front();
    to_work_.pop_front();
    const std::string path = entries_[row].path;
    const bool in_hand = entries_[row].in_hand;
    lock.unlock();
    // The folder listings and the files' identities, outside the lock: a slow
    // share holds up only this row.
    std::optional<IndexFiles> indexes;
    RowFiles files;
    bool large = false;
    std::exception_ptr failed;
    try {
      if (plan_.reindex) indexes = IndexFilesOf(path);
      files = FilesOf(path, indexes);
      large = !in_hand && base::FileSize(path) > kAheadMaxBytes;
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    // Claimed in row order, so that a later row always sees the claims of
    // the earlier ones.
    cv_.wait(lock, [&] { return stop_ || broken_ || claim_order_.front() == row; });
    if (stop_ || broken_) return;
    claim_order_.pop_front();
    Entry& e = entries_[row];
    e.keys = files.keys;
    for (const std::string& f : e.keys) claims_[f].insert(row);
    claimed_by_[row] = e.keys;
    cv_.notify_all();
    if (failed) {
      // Thrown in the row's turn, as the job would have met it.
      TableWork work;
      work.path = path;
      work.plan = plan_;
      work.failure = failed;
      work.failed_at = TableWork::Stage::kOpen;
      e.work = std::move(work);
      e.ready = true;
      continue;
    }
    if (in_hand || large) {
      e.in_hand = true;
      e.ready = true;
      continue;
    }
    // Its turn may come before there is room for it: the job then does it.
    const int cost = DescriptorsFor(files);
    bool room = false;
    cv_.wait(lock, [&] {
      if (stop_) return true;
      if (!Conflicts(entries_[row]) && budget_.TryTake(cost)) return room = true;
      return taking_ == row;
    });
    if (stop_ || !room) {
      if (room) budget_.Give(cost);
      if (stop_) return;
      entries_[row].in_hand = true;
      entries_[row].ready = true;
      cv_.notify_all();
      continue;
    }
    entries_[row].descriptors = cost;
    lock.unlock();
    std::optional<TableWork> work = DoTableWork(path, plan_, target_, map_, &indexes);
    lock.lock();
    if (stop_) {
      // Dropped: the new files go with it, outside the lock.
      lock.unlock();
      work.reset();
      budget_.Give(cost);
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
  int dropped_descriptors = 0;
  {
    std::unique_lock<std::mutex> lock(mu_);
    const auto it = entries_.find(row);
    if (it == entries_.end()) {
      taken.mismatch = true;
      return taken;
    }
    taking_ = row;
    cv_.notify_all();
    cv_.wait(lock, [&] { return stop_ || it->second.ready; });
    taking_ = 0;
    if (!it->second.ready) {
      taken.mismatch = true;
      return taken;
    }
    if (it->second.path != path) {
      taken.mismatch = true;
      dropped = std::move(it->second.work);
      dropped_descriptors = it->second.descriptors;
    } else if (!it->second.in_hand) {
      taken.work = std::move(it->second.work);
      taken.descriptors = it->second.descriptors;
    }
    entries_.erase(it);
  }
  dropped.reset();
  budget_.Give(dropped_descriptors);
  return taken;
}

void TablesAhead::Release(int row) {
  std::lock_guard<std::mutex> lock(mu_);
  Unclaim(row);
  cv_.notify_all();
}

void TablesAhead::Stop() {
  std::map<int, Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_ && workers_.empty()) return;
    stop_ = true;
    cv_.notify_all();
  }
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropped.swap(entries_);
    to_work_.clear();
    claim_order_.clear();
  }
  for (auto& [row, e] : dropped) {
    e.work.reset();
    budget_.Give(e.descriptors);
  }
}

}  // namespace kv
