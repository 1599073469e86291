#include "platform/base/table_commit.h"

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"


#include <cerrno>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/path.h"
#include "platform/base/read_at.h"
#include "platform/base/table_commit_in_place.h"

namespace kv::base {

namespace {

bool IsRefusal(int err) { return err == EACCES || err == EPERM; }

// The name in `folder` that reaches `target` (a real path): the target's own
// name when it lies there or a link of that name leads to it, else any link
// there that does; empty when none does.
std::string ReachedAs(const std::string& folder, const std::string& target) {
  const std::string name = BaseName(target);
  if (FolderOf(target) == folder || RealPath(Join(folder, name)) == target) return name;
  os::FolderReader d(folder);
  if (!d.ok()) return {};
  os::FolderEntry e;
  while (d.Next(e)) {
    const std::string& n = e.name;
    os::Info st;
    if (os::InfoAt(Join(folder, n), st, false) && (st.kind == os::Kind::kLink) && RealPath(Join(folder, n)) == target) {
      return n;
    }
  }
  return {};
}

// The original for reading. Windows shuts out a second open of a file the
// table holds without sharing: there it is read through the table's own
// descriptor, while that is still the original's.
int OpenOriginal(const std::string& target, int original_fd) {
  if (!os::kRenamesOpenFiles && original_fd >= 0) {
    os::Info held, named;
    if (os::InfoOf(original_fd, held) && os::InfoAt(target, named) && os::SameFile(held, named)) {
      return os::Duplicate(original_fd);
    }
  }
  return os::OpenExisting(target, os::Access::kRead, os::Share::kAll);
}

}  // namespace

std::string RealPath(const std::string& path) {
  return os::RealPath(path);
}

std::string TableHome(const std::string& table) { return Join(RealPath(FolderOf(table)), BaseName(table)); }

TableCommit::TableCommit(std::string table) : table_(TableHome(table)), tag_(OwnTag(table_)) {
  RegisterCommit(this);
}

TableCommit::~TableCommit() {
  Abandon();
  RemoveRecord();  // a failure leaves it to the next open, which completes it to nothing
  for (NewFile& f : files_) {
    if (f.fd >= 0) os::Close(f.fd);
    if (f.old_fd >= 0) os::Close(f.old_fd);
  }
  UnregisterCommit(this);
}

void TableCommit::Abandon() {
  std::vector<std::string> doomed;
  {
    // Holds reads the names from other threads.
    std::lock_guard<std::mutex> lock(CommitNamesLock());
    doomed = AbandonLocked();
  }
  for (const std::string& path : doomed) Remove(path);
}

std::vector<std::string> TableCommit::AbandonLocked() {
  std::vector<std::string> doomed;
  if (committed_) return doomed;
  for (NewFile& f : files_) {
    if (!f.path.empty()) doomed.push_back(std::move(f.path));
    if (!f.old_path.empty()) doomed.push_back(std::move(f.old_path));
    f.path.clear();
    f.old_path.clear();
  }
  return doomed;
}

IoResult TableCommit::Add(const std::string& target, int like, int& fd) {
  fd = -1;
  os::Info st;
  if (!os::InfoOf(like, st)) return {errno, target};
  NewFile f;
  f.target = target;
  f.original_fd = like;
  f.reached_as = ReachedAs(FolderOf(table_), target);
  if (f.reached_as.empty() || !IsTablesFile(BaseName(table_), f.reached_as)) {
    // The record could not name it from the table's folder.
    return {EXDEV, target};
  }
  f.fd = CreateFresh(FolderOf(target), tag_, f.path);
  // Our own new file starts as ours; it must end as the original's.
  int err = f.fd < 0 ? errno : 0;
  os::Info now;
  if (err == 0) {
    if (!os::InfoOf(f.fd, now)) {
      err = errno;
    } else if ((now.uid != st.uid || now.gid != st.gid) && !os::ChangeOwner(f.fd, st.uid, st.gid)) {
      err = errno;
    } else if (!os::ChangeMode(f.fd, st.mode & 07777)) {
      err = errno;
    }
    if (err != 0) {
      os::Close(f.fd);
      Remove(f.path);
      f.fd = -1;
    }
  }
  if (err != 0) {
    // Written over the original instead, with its old contents kept: only
    // where there is a keep folder for the copies.
    const std::string keep = IsRefusal(err) ? KeepFolder() : std::string();
    if (keep.empty()) return {err, f.path};
    f.fd = CreateFresh(keep, KeepTag(table_), f.path);
    if (f.fd < 0) return {errno, f.path};
    f.in_keep = true;
    in_place_ = true;
    keep_ = keep;
  }
  fd = f.fd;
  std::lock_guard<std::mutex> lock(CommitNamesLock());
  files_.push_back(std::move(f));
  return {};
}

IoResult TableCommit::PrepareRecord(int& fd, std::string& tmp) {
  if (in_place_) return PrepareInPlace(fd, tmp);
  Record record;
  record.table = BaseName(table_);
  for (const NewFile& f : files_) {
    RecordEntry e;
    e.target = f.reached_as;
    e.new_name = BaseName(f.path);
    if (!IdentityAt(f.target, e.original)) return {errno != 0 ? errno : ENOENT, f.target};
    if (!IdentityOf(f.fd, e.replacement) || !ContentSum(f.fd, e.replacement.size, e.sum)) {
      return {errno != 0 ? errno : EIO, f.path};
    }
    record.entries.push_back(std::move(e));
  }
  const std::string bytes = EncodeRecord(record);
  fd = CreateFresh(FolderOf(table_), tag_, tmp);
  if (fd < 0) return {errno, tmp};
  if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) {
    const IoResult r{errno, tmp};
    os::Close(fd);
    Remove(tmp);
    fd = -1;
    return r;
  }
  return {};
}

IoResult TableCommit::PrepareInPlace(int& fd, std::string& tmp) {
  const std::string keep_tag = KeepTag(table_);
  InPlaceRecord record;
  record.table = BaseName(table_);
  if (!IdentityAt(RealPath(table_), record.table_id)) return {errno != 0 ? errno : ENOENT, table_};
  for (NewFile& f : files_) {
    InPlaceEntry e;
    e.target = f.reached_as;
    e.new_name = BaseName(f.path);
    e.new_beside = !f.in_keep;
    FileStamp fresh;
    if (!IdentityAt(f.target, e.original)) return {errno != 0 ? errno : ENOENT, f.target};
    if (!IdentityOf(f.fd, fresh) || !ContentSum(f.fd, fresh.size, e.new_sum)) return {errno ? errno : EIO, f.path};
    e.new_size = fresh.size;
    // The old contents, before anything is written over them.
    f.old_fd = CreateFresh(keep_, keep_tag, f.old_path);
    if (f.old_fd < 0) return {errno, f.old_path};
    const int from = OpenOriginal(f.target, f.original_fd);
    if (from < 0) return {errno, f.target};
    IoResult r = WriteOver(from, e.original.size, f.target, f.old_path);
    os::Close(from);
    if (!r.ok()) return r;
    e.old_name = BaseName(f.old_path);
    e.old_size = e.original.size;
    if (!ContentSum(f.old_fd, e.old_size, e.old_sum)) return {errno ? errno : EIO, f.old_path};
    record.entries.push_back(std::move(e));
  }
  const std::string bytes = EncodeInPlace(record);
  fd = CreateFresh(keep_, keep_tag, tmp);
  if (fd < 0) return {errno, tmp};
  if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) {
    const IoResult r{errno, tmp};
    os::Close(fd);
    Remove(tmp);
    fd = -1;
    return r;
  }
  return {};
}

IoResult TableCommit::Commit() {
  TableCommit* const one[] = {this};
  return CommitTogether(one);
}

IoResult TableCommit::CommitTogether(std::span<TableCommit* const> commits, RecordRemoval removal) {
  CommitBatch batch(commits);
  return batch.Finish(removal);
}

IoResult TableCommit::RemoveRecord() {
  if (done_record_.empty()) return {};
  const std::string record = std::move(done_record_);
  done_record_.clear();
  // Whether the removal reaches the disk does not matter: a record whose new
  // files are all in place completes to nothing.
  if (!Remove(record)) return {errno, record};
  if (in_place_) {
    // The record goes for good before the copies it names.
    if (!SyncFolder(keep_)) return {errno, keep_};
    for (NewFile& f : files_) {
      Remove(f.path);
      Remove(f.old_path);
    }
  }
  return {};
}

int TableCommit::TakeFd(size_t i) {
  NewFile& f = files_.at(i);
  if (!committed_ || in_place_) return -1;
  const int fd = f.fd;
  f.fd = -1;
  return fd;
}

bool TableCommit::Holds(const std::string& path) const {
  // With CommitNamesLock held: Add and Abandon change the names under it.
  for (const NewFile& f : files_) {
    if (f.path == path) return true;
  }
  return false;
}

}  // namespace kv::base
