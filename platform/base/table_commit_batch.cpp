#include "platform/base/table_commit_batch.h"

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"


#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/base/file_io.h"
#include "platform/base/kept_threads.h"
#include "platform/base/lock.h"
#include "platform/base/path.h"
#include "platform/base/table_commit_in_place.h"

namespace kv::base {

namespace {

// Runs the calls at once, as far as threads go, so that their waits for the
// disk overlap; what each returned.
std::vector<IoResult> RunEach(const std::vector<std::function<IoResult()>>& calls) {
  std::vector<IoResult> results(calls.size());
  RunParts(static_cast<unsigned>(calls.size()), [&](unsigned i) { results[i] = calls[i](); });
  return results;
}

}  // namespace

IoResult SyncFoldersAtOnce(const std::set<std::string>& folders) {
  std::vector<std::function<IoResult()>> syncs;
  for (const std::string& f : folders) {
    syncs.push_back([&f]() -> IoResult { return SyncFolder(f) ? IoResult{} : IoResult{errno, f}; });
  }
  for (const IoResult& r : RunEach(syncs)) {
    if (!r.ok()) return r;
  }
  return {};
}

void CommitBatch::DropFrom(size_t from) {
  for (size_t j = from; j < live_.size(); ++j) {
    if (live_[j].record_fd >= 0) os::Close(live_[j].record_fd);
    live_[j].record_fd = -1;
    if (!live_[j].tmp.empty()) Remove(live_[j].tmp);
    live_[j].c->Abandon();
  }
  live_.resize(std::min(from, live_.size()));
}

CommitBatch::CommitBatch(std::span<TableCommit* const> commits) {
  for (size_t i = 0; i < commits.size(); ++i) {
    TableCommit& c = *commits[i];
    IoResult r;
    for (const TableCommit::NewFile& f : c.files_) {
      // Each new file still under its own name, or the record would name nothing.
      if (r.ok() && !StillNamedBy(f.fd, f.path)) r = {ENOENT, f.path};
    }
    Pending p;
    p.c = &c;
    p.folder = c.in_place_ ? c.keep_ : FolderOf(c.table_);
    if (r.ok()) r = c.PrepareRecord(p.record_fd, p.tmp);
    if (!r.ok()) {
      // This one and every later one are dropped.
      failure_ = r;
      failed_ = &c;
      for (size_t j = i; j < commits.size(); ++j) commits[j]->Abandon();
      break;
    }
    // A record in the keep folder has a name of its own: tables of one name
    // in several folders share the tag.
    p.record = Join(p.folder, c.in_place_ ? FreshNewName(KeepTag(c.table_), ".commit") : RecordName(c.tag_));
    live_.push_back(std::move(p));
  }

  // Every new file and record on disk, and every name they have: where a
  // file system writes one folder's entries in any order, a record that
  // reached the disk must never stand beside new files that did not. The
  // waits overlap.
  std::vector<std::function<IoResult()>> syncs;
  std::vector<size_t> owner;
  std::vector<std::set<std::string>> folders(live_.size());
  for (size_t i = 0; i < live_.size(); ++i) {
    const Pending& p = live_[i];
    folders[i].insert(p.folder);
    for (const TableCommit::NewFile& f : p.c->files_) {
      folders[i].insert(FolderOf(f.path));
      syncs.push_back([&f]() -> IoResult { return SyncFile(f.fd) ? IoResult{} : IoResult{errno, f.path}; });
      owner.push_back(i);
      if (f.old_fd >= 0) {
        syncs.push_back([&f]() -> IoResult { return SyncFile(f.old_fd) ? IoResult{} : IoResult{errno, f.old_path}; });
        owner.push_back(i);
      }
    }
    syncs.push_back([&p]() -> IoResult { return SyncFile(p.record_fd) ? IoResult{} : IoResult{errno, p.tmp}; });
    owner.push_back(i);
  }
  // A folder's sync is shared by every commit with names in it; its failure
  // counts against the first of them.
  std::set<std::string> seen;
  for (size_t i = 0; i < live_.size(); ++i) {
    for (const std::string& f : folders[i]) {
      if (!seen.insert(f).second) continue;
      syncs.push_back([&f]() -> IoResult { return SyncFolder(f) ? IoResult{} : IoResult{errno, f}; });
      owner.push_back(i);
    }
  }
  const std::vector<IoResult> synced = RunEach(syncs);
  size_t first_failed = live_.size();
  for (size_t k = 0; k < synced.size(); ++k) {
    if (synced[k].ok() || owner[k] >= first_failed) continue;
    first_failed = owner[k];
    failure_ = synced[k];
    failed_ = live_[first_failed].c;
  }
  if (first_failed < live_.size()) DropFrom(first_failed);
  for (Pending& p : live_) {
    os::Close(p.record_fd);
    p.record_fd = -1;
  }
}

CommitBatch::~CommitBatch() {
  if (!finished_) Drop();
}

void CommitBatch::Drop() { DropFrom(0); }

IoResult CommitBatch::PlaceRecords(std::set<std::string>& folders) {
  finished_ = true;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!RenameNoReplace(live_[i].tmp, live_[i].record)) {
      failure_ = {errno, live_[i].record};
      failed_ = live_[i].c;
      DropFrom(i);
      break;
    }
    live_[i].tmp.clear();
    // From here the record decides: a failure leaves it for the next open.
    live_[i].c->committed_ = true;
  }
  for (const Pending& p : live_) folders.insert(p.folder);
  return failure_;
}

namespace {

// Puts a new file in its original's place. Where open files cannot be
// renamed (Windows), the original's descriptor (its table's) and the new
// file's are parked while the name moves, and the new file's is opened again
// under the original's name, shutting others out as before; the record on
// disk covers the moment between. A rename that fails opens both again as
// they were.
struct Placing {
  const std::string& path;    // the new file
  const std::string& target;  // the original
  int fd;                     // the new file's descriptor
  int original_fd;            // the original's, or -1
};

bool PlaceOne(const Placing& f) {
  if (os::kRenamesOpenFiles) return RenameOver(f.path, f.target);
  // The caller's descriptor is parked only while it is still the original.
  os::Info held, original;
  const bool park_original = f.original_fd >= 0 && os::InfoOf(f.original_fd, held) &&
                             os::InfoAt(f.target, original) && os::SameFile(held, original);
  if (park_original && !os::Park(f.original_fd)) return false;
  if (!os::Park(f.fd)) {
    const int err = errno;
    if (park_original) os::ReopenAs(f.original_fd, f.target, os::Access::kReadWrite, os::Share::kNone);
    errno = err;
    return false;
  }
  if (!RenameOver(f.path, f.target)) {
    const int err = errno;
    os::ReopenAs(f.fd, f.path, os::Access::kReadWrite, os::Share::kRename);
    if (park_original) os::ReopenAs(f.original_fd, f.target, os::Access::kReadWrite, os::Share::kNone);
    errno = err;
    return false;
  }
  return os::ReopenAs(f.fd, f.target, os::Access::kReadWrite, os::Share::kNone);
}

}  // namespace

IoResult CommitBatch::PlaceFiles(std::set<std::string>& folders) {
  for (size_t i = 0; i < live_.size(); ++i) {
    const Pending& p = live_[i];
    for (const TableCommit::NewFile& f : p.c->files_) {
      IoResult r;
      if (p.c->in_place_) {
        // Written over, the old contents in the keep folder: synced here,
        // no folder changes.
        FileStamp id;
        r = IdentityOf(f.fd, id) ? WriteOver(f.fd, id.size, f.path, f.target) : IoResult{errno, f.path};
      } else if (!PlaceOne({f.path, f.target, f.fd, f.original_fd})) {
        r = {errno, f.target};
      }
      if (!r.ok()) {
        failed_ = p.c;
        // This one is left to its record; the later ones, whose originals
        // are all still in place, are taken back, as if never begun.
        UndoFrom(i + 1, folders);
        return r;
      }
      if (p.c->in_place_) continue;
      folders.insert(FolderOf(f.target));
    }
  }
  return {};
}

void CommitBatch::UndoFrom(size_t from, std::set<std::string>& folders) {
  size_t kept = from;
  for (size_t j = from; j < live_.size(); ++j) {
    if (!Remove(live_[j].record) && errno != ENOENT) {
      // Left to the next open, which completes it.
      if (kept != j) live_[kept] = std::move(live_[j]);
      ++kept;
      continue;
    }
    folders.insert(live_[j].folder);
    live_[j].c->committed_ = false;
    live_[j].c->Abandon();
  }
  live_.resize(std::min(kept, live_.size()));
}

IoResult CommitBatch::Done(TableCommit::RecordRemoval removal) {
  for (const Pending& p : live_) {
    // The one that failed keeps its record for the next open.
    if (p.c == failed_) continue;
    p.c->done_record_ = p.record;
    if (removal == TableCommit::RecordRemoval::kNow) {
      if (IoResult r = p.c->RemoveRecord(); !r.ok()) return r;
    }
  }
  // Its own failures only: the batch's earlier ones are the caller's.
  return {};
}

IoResult CommitBatch::Finish(TableCommit::RecordRemoval removal) {
  std::set<std::string> record_folders;
  const IoResult placed = PlaceRecords(record_folders);
  if (IoResult r = SyncFoldersAtOnce(record_folders); !r.ok()) {
    if (!live_.empty()) failed_ = live_.front().c;
    return r;
  }
  std::set<std::string> renamed;
  if (IoResult r = PlaceFiles(renamed); !r.ok()) {
    // The commits before the one that failed are in place all the same.
    if (SyncFoldersAtOnce(renamed).ok()) Done(removal);
    return r;
  }
  if (IoResult r = SyncFoldersAtOnce(renamed); !r.ok()) {
    if (!live_.empty()) failed_ = live_.front().c;
    return r;
  }
  const IoResult done = Done(removal);
  return placed.ok() ? done : placed;
}

CommitBatch::Step CommitBatch::FinishAndPlace(CommitBatch* placed, CommitBatch* next,
                                              TableCommit::RecordRemoval removal) {
  Step step;
  std::set<std::string> folders;
  const IoResult files = placed != nullptr ? placed->PlaceFiles(folders) : IoResult{};
  step.failure = files;
  if (!files.ok()) step.failed = placed->failed_;
  bool next_placing = false;
  if (next != nullptr) {
    if (files.ok()) {
      // A failure here still leaves the records placed before it to finish.
      step.failure = next->PlaceRecords(folders);
      step.failed = next->failed_;
      next_placing = !next->live_.empty();
    } else {
      next->Drop();
    }
  }
  if (IoResult r = SyncFoldersAtOnce(folders); !r.ok()) {
    // Nothing placed in this step is known to be on disk: what has a record
    // there is left to the next open, but for the records of `next`, whose
    // originals are all still in place: those are taken back.
    if (next_placing) {
      std::set<std::string> undone;
      next->UndoFrom(0, undone);
      SyncFoldersAtOnce(undone);
    }
    if (step.failure.ok()) {
      step.failure = r;
      if (placed != nullptr && !placed->live_.empty()) {
        step.failed = placed->live_.front().c;
      } else if (next != nullptr && !next->live_.empty()) {
        step.failed = next->live_.front().c;
      }
    }
    return step;
  }
  step.next_placed = next_placing;
  // Where a rename failed, the commits before it are in place all the same.
  if (placed != nullptr) {
    if (IoResult r = placed->Done(removal); !r.ok() && step.failure.ok()) step.failure = r;
  }
  return step;
}

}  // namespace kv::base
